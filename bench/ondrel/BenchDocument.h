#pragma once

// The reference document of the document and frame benchmarks: 1,000 generic two-input
// nodes in a chain with 2,000 wires into one speaker, laid out in rows of 40 nodes 150
// units apart, with a history of 1,000 position steps and an undo stack of 1,000 entries.
// Larger ones keep its shape: N nodes in rows of 40 x sqrt(N / 1,000), N steps.

#include <vector>

// The saved document's text, made once for each size.
const std::vector<char>& BenchDocumentText(int nodes = 1000);
