// The expression grammar. Spirit Qi is costly to compile (about 1 GiB and
// 10-17 s): keep it to this one file.

#include "expr/ExprTree.h"

// g++ sees through boost::function's swap into a buffer it cannot prove set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <boost/phoenix/core.hpp>
#include <boost/phoenix/function.hpp>
#include <boost/phoenix/operator.hpp>
#include <boost/spirit/include/qi.hpp>

#include <memory>

namespace ExprTree {

namespace qi = boost::spirit::qi;
namespace ascii = boost::spirit::ascii;
namespace phoenix = boost::phoenix;

// The actions take their operands' nodes over instead of copying them: a
// copy in a loop of the grammar makes long sums quadratic.

struct take_impl {
    using result_type = void;
    void operator()(expression_ast& target, expression_ast& source) const { target = std::move(source); }
};

struct make_identifier_impl {
    using result_type = void;
    void operator()(expression_ast& target, const std::string& name) const { target = MakeIdentifier(name); }
};

struct negate_expr_impl {
    using result_type = void;
    void operator()(expression_ast& target, expression_ast& a) const
    {
        std::vector<expression_ast> arguments;
        arguments.push_back(std::move(a));
        target = call_node(MakeIdentifier("-unary"), std::move(arguments));
    }
};

// `target` = the call of `op` on [target, b].
struct binary_expr_impl {
    const char* op;

    using result_type = void;
    void operator()(expression_ast& target, expression_ast& b) const
    {
        target = MakeCall(std::move(target), op, std::move(b));
    }
};

struct add_assign_impl {
    using result_type = void;
    void operator()(expression_ast& target, char op, expression_ast& b) const
    {
        switch (op) {
        case '+': target += std::move(b); break;
        case '-': target -= std::move(b); break;
        case '*': target *= std::move(b); break;
        default: target /= std::move(b); break;
        }
    }
};

struct cond_expr_impl {
    using result_type = void;
    void operator()(expression_ast& target, expression_ast& a, expression_ast& b) const
    {
        std::vector<expression_ast> arguments;
        arguments.reserve(3);
        arguments.push_back(std::move(target));
        arguments.push_back(std::move(a));
        arguments.push_back(std::move(b));
        target = call_node(MakeIdentifier("?"), std::move(arguments));
    }
};

struct call_expr_impl {
    using result_type = void;
    void operator()(expression_ast& target, std::vector<expression_ast>& arguments) const
    {
        target = call_node(std::move(target), std::move(arguments));
    }
};

using Iterator = std::string::const_iterator;
using Skipper = ascii::space_type;

// Counts the times a rule is entered: the measure of a parse's work that the
// tests hold against the text's length.
struct CountRuleAttempts {
    size_t* attempts;

    template <typename Context>
    void operator()(Iterator, Iterator, Context&, qi::debug_handler_state state, const std::string&) const
    {
        if (state == qi::pre_parse)
            ++*attempts;
    }
};

struct ExprGrammar : qi::grammar<Iterator, expression_ast(), Skipper> {
    // With `attempts`, every rule entered adds one to it.
    explicit ExprGrammar(size_t* attempts) : ExprGrammar::base_type(conditional)
    {
        using qi::_1;
        using qi::_2;
        using qi::_val;

        const phoenix::function<take_impl> take;
        const phoenix::function<make_identifier_impl> make_identifier;
        const phoenix::function<negate_expr_impl> negate_expr;
        const phoenix::function<binary_expr_impl> equal_expr(binary_expr_impl{"=="});
        const phoenix::function<binary_expr_impl> nequal_expr(binary_expr_impl{"!="});
        const phoenix::function<binary_expr_impl> pow_expr(binary_expr_impl{"pow"});
        const phoenix::function<binary_expr_impl> less_equal_expr(binary_expr_impl{"<="});
        const phoenix::function<binary_expr_impl> greater_equal_expr(binary_expr_impl{">="});
        const phoenix::function<binary_expr_impl> less_expr(binary_expr_impl{"<"});
        const phoenix::function<binary_expr_impl> greater_expr(binary_expr_impl{">"});
        const phoenix::function<add_assign_impl> assign_expr;
        const phoenix::function<cond_expr_impl> cond_expr;
        const phoenix::function<call_expr_impl> call_expr;

        identifier = qi::lexeme[ascii::alpha >> *ascii::alnum];

        // One pass, not a loop: a conditional ends only where its own "?" part failed,
        // so a second pass would fail again at the same place. Trying it anyway parsed
        // that part once more on every level of nesting, which made refused texts take
        // time exponential in their length.
        conditional = equality[take(_val, _1)]
            >> -(('?' >> conditional >> ':' >> conditional)[cond_expr(_val, _1, _2)]);

        equality = relational[take(_val, _1)]
            >> *((qi::lit("==") >> relational)[equal_expr(_val, _1)]
                 | (qi::lit("!=") >> relational)[nequal_expr(_val, _1)]);

        relational = additive[take(_val, _1)]
            >> *((qi::lit("<=") >> additive)[less_equal_expr(_val, _1)]
                 | (qi::lit(">=") >> additive)[greater_equal_expr(_val, _1)]
                 | ('<' >> additive)[less_expr(_val, _1)]
                 | ('>' >> additive)[greater_expr(_val, _1)]);

        unary = ('-' >> primary)[negate_expr(_val, _1)] | primary[take(_val, _1)];

        additive = multiplicative[take(_val, _1)]
            >> *(('+' >> multiplicative)[assign_expr(_val, '+', _1)]
                 | ('-' >> multiplicative)[assign_expr(_val, '-', _1)]);

        multiplicative = power[take(_val, _1)]
            >> *(('*' >> power)[assign_expr(_val, '*', _1)]
                 | ('/' >> power)[assign_expr(_val, '/', _1)]);

        power = unary[take(_val, _1)] >> *(('^' >> unary)[pow_expr(_val, _1)]);

        primary = qi::double_[_val = _1]
            | (identifier[make_identifier(_val, _1)]
               >> -(('(' >> arguments >> ')')[call_expr(_val, _1)]))
            | ('(' >> conditional[take(_val, _1)] >> ')');

        arguments = conditional % ',';

        if (attempts) {
            const CountRuleAttempts count{attempts};
            qi::debug(identifier, count);
            // std::addressof: a rule's own & builds a parser.
            for (auto* rule : {std::addressof(conditional), std::addressof(equality), std::addressof(relational),
                               std::addressof(unary), std::addressof(additive), std::addressof(multiplicative),
                               std::addressof(power), std::addressof(primary)})
                qi::debug(*rule, count);
            qi::debug(arguments, count);
        }
    }

    qi::rule<Iterator, std::string(), Skipper> identifier;
    qi::rule<Iterator, expression_ast(), Skipper> conditional, equality, relational, unary, additive,
        multiplicative, power, primary;
    qi::rule<Iterator, std::vector<expression_ast>(), Skipper> arguments;
};

bool ParseText(const std::string& text, expression_ast& root, size_t& stop, size_t* ruleAttempts)
{
    if (ruleAttempts)
        *ruleAttempts = 0;
    const ExprGrammar grammar(ruleAttempts);
    Iterator at = text.begin();
    const bool matched = qi::phrase_parse(at, text.end(), grammar, ascii::space, root);
    stop = size_t(at - text.begin());
    return matched;
}

} // namespace ExprTree
