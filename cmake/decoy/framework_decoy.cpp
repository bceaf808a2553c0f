// The test-header check's decoy: a product source whose own header pulls in the test framework.
// Never compiled: the configure stops first.
#include "framework_decoy.h"
