#pragma once

#include "expr/ExprTree.h"

#include <sstream>
#include <string>

// A tree as prefix text: numbers as written by a stream, names bare, calls as
// function(argument, ...); the empty node as "<empty>".
inline std::string TreeText(const ExprTree::expression_ast& node)
{
    std::ostringstream out;
    if (node.IsNumber()) {
        out << node.Number();
    } else if (node.IsName()) {
        out << node.Name();
    } else if (node.IsCall()) {
        const ExprTree::call_node& call = node.Call();
        out << TreeText(call.function) << '(';
        for (size_t k = 0; k < call.arguments.size(); ++k)
            out << (k ? ", " : "") << TreeText(call.arguments[k]);
        out << ')';
    } else {
        out << "<empty>";
    }
    return out.str();
}
