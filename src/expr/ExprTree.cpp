/*
 * Builds syntax-tree nodes, copies and frees call nodes, measures text before parsing, and runs
 * the grammar. Named constants become number nodes as identifiers are made, and each operator
 * becomes a call whose function is a name node. Call nodes are copied and destroyed with explicit
 * work lists rather than recursion, so tree depth never reaches the native stack. Text is measured
 * first: its nesting decides whether the grammar runs in place or on a thread with a 16 MiB stack,
 * and the caller waits for that thread to finish.
 */
#include "expr/ExprTree.h"

#include <algorithm>
#include <exception>

#include <pthread.h>
#include <type_traits>
#include <utility>

namespace ExprTree {

// MakeIdentifier scans this table until the null-name entry, so adding a constant here is enough
// for its name to parse as a number.
const ExprNamedConstant ExprConstants[] = {
    {"pi", 3.141592653589793},
    {"e", 2.718281828459045},
    {nullptr, 0.0},
};

expression_ast MakeIdentifier(const std::string& name)
{
    for (const ExprNamedConstant* constant = ExprConstants; constant->name; ++constant) {
        if (name == constant->name)
            return expression_ast(constant->value);
    }
    return expression_ast(name);
}

expression_ast MakeCall(expression_ast left, const std::string& op, expression_ast right)
{
    std::vector<expression_ast> arguments;
    arguments.reserve(2);
    arguments.push_back(std::move(left));
    arguments.push_back(std::move(right));
    return call_node(MakeIdentifier(op), std::move(arguments));
}

expression_ast& expression_ast::operator+=(expression_ast&& rhs)
{
    return *this = MakeCall(std::move(*this), "+", std::move(rhs));
}

expression_ast& expression_ast::operator-=(expression_ast&& rhs)
{
    return *this = MakeCall(std::move(*this), "-", std::move(rhs));
}

expression_ast& expression_ast::operator*=(expression_ast&& rhs)
{
    return *this = MakeCall(std::move(*this), "*", std::move(rhs));
}

expression_ast& expression_ast::operator/=(expression_ast&& rhs)
{
    return *this = MakeCall(std::move(*this), "/", std::move(rhs));
}

call_node::call_node(const call_node& other)
{
    // Calls among the children start empty and are filled from the work list.
    std::vector<std::pair<const call_node*, call_node*>> work{{&other, this}};
    // A call child becomes an empty placeholder whose contents are copied later, when its pair
    // comes off the work list; other nodes are copied whole.
    auto copyNode = [&work](const expression_ast& from, expression_ast& to) {
        if (from.IsCall()) {
            to = call_node();
            work.emplace_back(&from.Call(), &to.Call());
        } else {
            to = from;
        }
    };
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        copyNode(from->function, to->function);
        // Each arguments vector is sized once, before any element's address goes on the work list,
        // so those pointers stay valid until they are popped.
        to->arguments.resize(from->arguments.size());
        for (size_t k = 0; k < from->arguments.size(); ++k)
            copyNode(from->arguments[k], to->arguments[k]);
    }
}

call_node& call_node::operator=(const call_node& other)
{
    // The copy is built before it is moved in, so a copy that throws leaves this node as it was.
    if (this != &other)
        *this = call_node(other);
    return *this;
}

static_assert(std::is_nothrow_move_constructible_v<call_node>, "the freeing list grows by moving");

call_node::~call_node()
{
    // Children that are calls are emptied here, one level at a time, so each
    // one dies without subtrees of its own. The list holds the calls themselves:
    // their move cannot throw, so the list grows by moving them, where a list of
    // expression_ast would copy every subtree it holds each time it grows.
    std::vector<call_node> pending;
    auto takeCalls = [&pending](call_node& call) {
        if (call.function.IsCall())
            pending.push_back(std::move(call.function.Call()));
        for (expression_ast& argument : call.arguments) {
            if (argument.IsCall())
                pending.push_back(std::move(argument.Call()));
        }
        // Clearing now frees only leaf arguments and the emptied shells of the calls that were
        // moved out.
        call.arguments.clear();
    };
    takeCalls(*this);
    while (!pending.empty()) {
        // Each popped node dies at the end of its iteration, after its call children have been
        // moved to the list, so no destructor descends more than one level.
        call_node node = std::move(pending.back());
        pending.pop_back();
        takeCalls(node);
    }
}

TextMeasure MeasureText(const std::string& text)
{
    // An open parenthesis (a group or a call's arguments) and each "?" nest
    // the grammar one level deeper until the parenthesis closes.
    TextMeasure measure;
    // One count of open "?" per open parenthesis, plus one for the top level; a ")" with no "(" to
    // match is ignored. Example: for "(a?b:c)", "(" gives nesting 1, "?" gives 2, and ")"
    // subtracts 1+1, leaving 0.
    std::vector<int> questions{0};
    int nesting = 0;
    int operators = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '(':
            questions.push_back(0);
            ++nesting;
            break;
        case ')':
            if (questions.size() > 1) {
                nesting -= 1 + questions.back();
                questions.pop_back();
            }
            break;
        case '?':
            ++questions.back();
            ++nesting;
            ++operators;
            break;
        case '+': case '-': case '*': case '/': case '^': case '<': case '>': case '=': case '!': case ',':
            ++operators;
            break;
        default:
            // Uncounted characters skip the limit check, so `breach` always falls on a counted
            // character.
            continue;
        }
        // The depth that breaks the limit is not recorded in measure.nesting.
        if (nesting > MaxNesting || operators > MaxOperators) {
            measure.breach = i;
            break;
        }
        measure.nesting = std::max(measure.nesting, nesting);
    }
    return measure;
}

namespace {

struct ParseJob {
    // These references stay valid only because ParseTextAnyDepth joins the thread before
    // returning.
    const std::string& text;
    expression_ast& root;
    size_t* ruleAttempts;
    size_t stop = 0;
    bool matched = false;
    std::exception_ptr failure;
};

void* RunParseJob(void* argument)
{
    auto& job = *static_cast<ParseJob*>(argument);
    try {
        job.matched = ParseText(job.text, job.root, job.stop, job.ruleAttempts);
    } catch (...) {
        // An exception cannot leave the thread, so it is stored here and rethrown on the caller's
        // thread after the join.
        job.failure = std::current_exception();
    }
    return nullptr;
}

} // namespace

bool ParseTextAnyDepth(const std::string& text, int nesting, expression_ast& root, size_t& stop,
                       size_t* ruleAttempts)
{
    if (nesting <= InPlaceNesting)
        return ParseText(text, root, stop, ruleAttempts);

    // Generous for the deepest text allowed, also in sanitizer builds.
    constexpr size_t StackBytes = 16u << 20;
    ParseJob job{text, root, ruleAttempts, 0, false, nullptr};
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0;
    if (started) {
        started = pthread_attr_setstacksize(&attributes, StackBytes) == 0
            && pthread_create(&thread, &attributes, RunParseJob, &job) == 0;
        pthread_attr_destroy(&attributes);
    }
    // When the thread cannot start, `root` is left untouched.
    if (!started) {
        stop = 0;
        return false;
    }
    pthread_join(thread, nullptr);
    if (job.failure)
        std::rethrow_exception(job.failure);
    stop = job.stop;
    return job.matched;
}

} // namespace ExprTree
