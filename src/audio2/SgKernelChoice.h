#pragma once

// Which kernels a compile chooses. Vector kernels (AVX2 arithmetic, voices in vector lanes)
// run where the processor has them; the portable loops and one record per voice run
// everywhere else, and also when the environment variable ONDREL_PORTABLE_KERNELS is set
// (read once, at the first compile) or a test asks for them. Both must give the same
// samples to the last bit, every NaN counting as the same whatever its sign (operand order in
// + and * picks it), and the test command runs the engine's tests both ways. A new
// vector path asks one of these questions, so the one switch covers it.

// What the processor has, whatever the switch says (for the choices below, and for tests that
// run a kernel of a given width directly); no allocation.
bool SgProcessorHasAvx2();
bool SgProcessorHasAvx512();

// True when compiles may choose vector kernels; model thread; no allocation.
bool SgUseVectorKernels();

// True when the records of per-sample groups may step through their kernels' one-frame
// forms. Plain code that every processor runs; the same switch turns it off so that tests
// can hold it against the block loops. Model thread; no allocation.
bool SgUseFrameKernels();

// True when compiles may also choose AVX-512 kernels: where SgUseVectorKernels allows and
// the processor has AVX-512F. Model thread; no allocation.
bool SgUseWidestVectorKernels();

// True when compiles may fuse steps of a computation into one pass over values held in
// registers, in plain vector code that every processor runs (the expression node's runs of
// constant-operand steps; with AVX2 where SgUseVectorKernels allows). Off with the portable
// kernels, so tests can hold it against the block kernels. Model thread; no allocation.
bool SgUseFusedKernels();

// Forces the portable kernels from the next compile on (or lifts that), whatever the
// processor and the environment; for tests that compare both. Returns the setting it
// replaced; model thread.
bool SgForcePortableKernels(bool portable);

// How many voices a voice-lane record may run: 8 where the processor has AVX2, 4 on any other
// x86-64 (SSE2), 1 (the one-voice records) when portable kernels are forced or elsewhere.
// Model thread; no allocation.
int SgVoiceLaneWidth();

// Caps SgVoiceLaneWidth from the next compile on (8 lifts the cap), so a test can run the
// four-lane records on a processor with AVX2. Returns the cap it replaced; model thread.
int SgCapVoiceLanes(int widest);
