// A product-looking header that includes the test framework (the test-header check's decoy).
#pragma once

#include <gtest/gtest.h>
