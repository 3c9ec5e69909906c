// The coder's tests once more on the baseline build's library, whose
// unchecked runs of bytes take the portable form rather than the machine
// code of the tuned builds: both must match the plain model.
#define coder_fixture baseline_coder_fixture
#include "../mix_coder_test.cpp"
