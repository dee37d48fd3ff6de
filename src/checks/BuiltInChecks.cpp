// Registers every built-in check at start-up, in one fixed order. The checks themselves
// live beside the code they exercise.

#include "util/TestRegistry.h"

void testSgAnalogOscNode();
void testSgBasic();
void testSgCombineNode();
void testSgCrossfadeNode();
void testSgExprNode();
void testSgFeedback();
void testSgReadWriteFeedback();
void testSgKeyboardNode();
void testSgPolyMath();
void testSgPolyMixNode();
void testSgSpeakerNode();
void testSgSplitNode();
void testSgTapNode();
void testSgValueNode();
void testSpline();
void testBox();
void testInterval();
void testLine();
void testLine2();
void testLineSegment();
void testPlane();
void testTriangle();
void testMat();
void testMatrix();
void testQuaternion();
void testVec();
void testHashMap();
void testIterator();
void testLightPipe();
void testObjectCount();
void testWeakPtr();

namespace {

// Pairs each name with its function. Registration follows the array order, so a new check needs
// both a declaration above and an entry here.
const struct {
    const char* name;
    TestFunction function;
} builtInChecks[] = {
    {"testSgAnalogOscNode", testSgAnalogOscNode},
    {"testSgBasic", testSgBasic},
    {"testSgCombineNode", testSgCombineNode},
    {"testSgCrossfadeNode", testSgCrossfadeNode},
    {"testSgExprNode", testSgExprNode},
    {"testSgFeedback", testSgFeedback},
    {"testSgReadWriteFeedback", testSgReadWriteFeedback},
    {"testSgKeyboardNode", testSgKeyboardNode},
    {"testSgPolyMath", testSgPolyMath},
    {"testSgPolyMixNode", testSgPolyMixNode},
    {"testSgSpeakerNode", testSgSpeakerNode},
    {"testSgSplitNode", testSgSplitNode},
    {"testSgTapNode", testSgTapNode},
    {"testSgValueNode", testSgValueNode},
    {"testSpline", testSpline},
    {"testBox", testBox},
    {"testInterval", testInterval},
    {"testLine", testLine},
    {"testLine2", testLine2},
    {"testLineSegment", testLineSegment},
    {"testPlane", testPlane},
    {"testTriangle", testTriangle},
    {"testMat", testMat},
    {"testMatrix", testMatrix},
    {"testQuaternion", testQuaternion},
    {"testVec", testVec},
    {"testHashMap", testHashMap},
    {"testIterator", testIterator},
    {"testLightPipe", testLightPipe},
    {"testObjectCount", testObjectCount},
    {"testWeakPtr", testWeakPtr},
};

// Runs the loop once, while this file's namespace-scope variables are initialized before main. The
// bool only gives the lambda somewhere to run. The language fixes no order between this
// initializer and those of other files.
const bool registered = [] {
    for (const auto& check : builtInChecks)
        TestRegistry::Instance().RegisterTest(check.name, check.function);
    return true;
}();

} // namespace
