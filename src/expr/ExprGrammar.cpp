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
#include <boost/proto/literal.hpp>
#include <boost/spirit/include/qi.hpp>

#include <limits>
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

struct push_argument_impl {
    using result_type = void;
    void operator()(std::vector<expression_ast>& arguments, expression_ast& argument) const
    {
        // The vector's own growth would copy the arguments it holds, as their move may throw.
        if (arguments.size() == arguments.capacity()) {
            std::vector<expression_ast> grown;
            grown.reserve(2 * arguments.size() + 1);
            for (expression_ast& held : arguments)
                grown.push_back(std::move(held));
            arguments.swap(grown);
        }
        arguments.push_back(std::move(argument));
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

// closes[i] is the position of the first ")" at or after position i of the
// text, or the text's length when there is none; one entry past the end.
std::vector<size_t> FindClosingParentheses(const std::string& text)
{
    std::vector<size_t> closes(text.size() + 1, text.size());
    for (size_t i = text.size(); i-- > 0;)
        closes[i] = text[i] == ')' ? i : closes[i + 1];
    return closes;
}

// The library's real-number syntax; "nan(" looks its ")" up in a table made
// once per parse, where the library scans the rest of the text on every try.
struct NumberPolicies : qi::real_policies<double> {
    Iterator begin;
    const std::vector<size_t>* closes;

    template <typename Attribute>
    bool parse_nan(Iterator& first, const Iterator& last, Attribute& value) const
    {
        Iterator at = first;
        if (!qi::detail::string_parse("nan", "NAN", at, last, qi::unused))
            return false;
        if (at != last && *at == '(') {
            const size_t close = (*closes)[size_t(at - begin) + 1];
            if (close >= size_t(last - begin))
                return false;
            at = begin + std::ptrdiff_t(close) + 1;
        }
        value = std::numeric_limits<double>::quiet_NaN();
        first = at;
        return true;
    }
};

// A number literal that, when it fails, leaves the position where it started.
// The library's parser stays after an exponent that overflows a double, and
// the grammar's next alternative then read the rest of the text from there.
struct NumberParser : qi::primitive_parser<NumberParser> {
    template <typename Context, typename>
    struct attribute {
        using type = double;
    };

    NumberPolicies policies;

    template <typename Context, typename ParseSkipper, typename Attribute>
    bool parse(Iterator& first, const Iterator& last, Context&, const ParseSkipper& skipper, Attribute& attribute) const
    {
        qi::skip_over(first, last, skipper);
        Iterator at = first;
        double value = 0;
        if (!qi::detail::real_impl<double, NumberPolicies>::parse(at, last, value, policies))
            return false;
        first = at;
        boost::spirit::traits::assign_to(value, attribute);
        return true;
    }

    template <typename Context>
    boost::spirit::info what(Context&) const
    {
        return boost::spirit::info("real");
    }
};

struct ExprGrammar : qi::grammar<Iterator, expression_ast(), Skipper> {
    // With `attempts`, every rule entered adds one to it.
    ExprGrammar(const std::string& text, size_t* attempts)
        : ExprGrammar::base_type(conditional), closes(FindClosingParentheses(text))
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
        const phoenix::function<push_argument_impl> push_argument;
        const phoenix::function<call_expr_impl> call_expr;

        // The work is linear in the text's length: each rule is entered at each
        // position a bounded number of times. Every primitive (number, literal,
        // identifier) matches or leaves the position where it started, and where
        // two alternatives of a rule can start on the same character, the first
        // cannot recurse (a number before an identifier at "nan" or "inf"; "<="
        // before "<", after which "=" starts no operand), or the second starts
        // elsewhere and cannot recurse: when "-" and a primary fail, the primary
        // at the "-" itself can only be a signed number.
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

        // proto::lit makes the number an operand that takes an action.
        const NumberParser number{{}, NumberPolicies{{}, text.begin(), &closes}};
        primary = boost::proto::lit(number)[_val = _1]
            | (identifier[make_identifier(_val, _1)]
               >> -(('(' >> arguments >> ')')[call_expr(_val, _1)]))
            | ('(' >> conditional[take(_val, _1)] >> ')');

        // A list's own attribute would copy each argument, and so each level of nested
        // calls the whole tree below it.
        arguments = conditional[push_argument(_val, _1)] % ',';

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

private:
    const std::vector<size_t> closes;
};

bool ParseText(const std::string& text, expression_ast& root, size_t& stop, size_t* ruleAttempts)
{
    if (ruleAttempts)
        *ruleAttempts = 0;
    const ExprGrammar grammar(text, ruleAttempts);
    Iterator at = text.begin();
    const bool matched = qi::phrase_parse(at, text.end(), grammar, ascii::space, root);
    stop = size_t(at - text.begin());
    return matched;
}

} // namespace ExprTree
