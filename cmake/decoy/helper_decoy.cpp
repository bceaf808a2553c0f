// The test-header check's decoy: a product source that includes a test helper. Never compiled:
// the configure stops first.
#include "band/page_runner_testing.h"
