#pragma once

// The syntax tree of an expression: every operator is a call of a named
// built-in function, so the walks deal with numbers, names and calls only.

#include <boost/variant.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace ExprTree {

struct nil {
};

struct call_node;

struct expression_ast {
    using type = boost::variant<nil, double, std::string, boost::recursive_wrapper<call_node>>;

    expression_ast() = default;
    expression_ast(double value) : expr(value) {}
    expression_ast(std::string name) : expr(std::move(name)) {}
    expression_ast(call_node call);

    // Each replaces this node by the call of the operator on (this node, rhs).
    // They take their operands over: the grammar grows long sums in linear time.
    expression_ast& operator+=(expression_ast&& rhs);
    expression_ast& operator-=(expression_ast&& rhs);
    expression_ast& operator*=(expression_ast&& rhs);
    expression_ast& operator/=(expression_ast&& rhs);

    bool IsNumber() const { return expr.which() == 1; }
    bool IsName() const { return expr.which() == 2; }
    bool IsCall() const { return expr.which() == 3; }
    double Number() const { return boost::get<double>(expr); }
    const std::string& Name() const { return boost::get<std::string>(expr); }
    const call_node& Call() const { return boost::get<call_node>(expr); }
    call_node& Call() { return boost::get<call_node>(expr); }

    type expr;
};

struct call_node {
    call_node() = default;
    call_node(expression_ast function, std::vector<expression_ast> arguments)
        : function(std::move(function)), arguments(std::move(arguments))
    {
    }
    // Copies and frees level by level, so a deep tree costs no deep recursion.
    call_node(const call_node& other);
    call_node(call_node&&) noexcept = default;
    call_node& operator=(const call_node& other);
    call_node& operator=(call_node&&) noexcept = default;
    ~call_node();

    expression_ast function;
    std::vector<expression_ast> arguments;
};

inline expression_ast::expression_ast(call_node call) : expr(std::move(call)) {}

// Visits every node of the tree without recursion: `enter` before a call's
// arguments, `leave` after them; arguments left to right. The function part of
// a call is not visited. `leave` may replace the node it is given.
template <typename Node, typename Enter, typename Leave>
void WalkTree(Node& root, Enter&& enter, Leave&& leave)
{
    struct Frame {
        Node* node;
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({&root, 0});
    enter(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.node->IsCall() && top.next < top.node->Call().arguments.size()) {
            Node& child = top.node->Call().arguments[top.next++];
            enter(child);
            stack.push_back({&child, 0});
        } else {
            Node& done = *top.node;
            stack.pop_back();
            leave(done);
        }
    }
}

struct ExprNamedConstant {
    const char* name;
    double value;
};

// Named constants, ended by an entry with a null name.
extern const ExprNamedConstant ExprConstants[];

// A number node for a named constant, else a name node.
expression_ast MakeIdentifier(const std::string& name);
// The call of the operator `op` on [left, right].
expression_ast MakeCall(expression_ast left, const std::string& op, expression_ast right);

// The grammar recurses once per open parenthesis and per "?"; the walks of
// the tree, its copying and its destruction do not recurse. Text nested deeper
// than MaxNesting, or with more than MaxOperators operators and commas, is
// refused before the grammar sees it. Text nested deeper than InPlaceNesting
// is parsed on a thread of its own with a large stack, so a parse stays within
// a small caller's stack (a plug-in host's thread) whatever the text.
constexpr int MaxNesting = 256;
constexpr int MaxOperators = 4096;
constexpr int InPlaceNesting = 16;

struct TextMeasure {
    int nesting = 0;                  // the deepest nesting reached
    size_t breach = std::string::npos; // the first character past a limit
};
TextMeasure MeasureText(const std::string& text);

// The grammar enters each rule at each position of the text a bounded number
// of times: a parse enters at most this many rules per byte of text, plus this
// many at its end. The tests and the fuzz target hold every parse to it.
constexpr size_t MaxRuleAttemptsPerByte = 16;

// Runs the grammar over the text with the whitespace skipper; on a match the
// trailing whitespace is skipped too and `root` holds the tree. Returns whether
// the grammar matched; `stop` is the position where the parse stopped. The
// text must be within the limits of MeasureText. With `ruleAttempts`, it
// receives how many times a rule of the grammar was entered: the parse's work.
bool ParseText(const std::string& text, expression_ast& root, size_t& stop, size_t* ruleAttempts = nullptr);

// ParseText in place, or on a thread with a large stack for deep text. False
// with `stop` at 0 when that thread cannot be started.
bool ParseTextAnyDepth(const std::string& text, int nesting, expression_ast& root, size_t& stop,
                       size_t* ruleAttempts = nullptr);

} // namespace ExprTree
