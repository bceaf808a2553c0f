// The updater's string tables, compiled into its core.
#pragma once

#include "platform/resources.h"

HV_DECLARE_MODULE_RESOURCES(FirmUpStrings);
