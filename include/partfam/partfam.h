// Everything the partfam library offers.
#pragma once

#include <partfam/platform.h>
#include <partfam/util.h>
