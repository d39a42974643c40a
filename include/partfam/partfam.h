// Everything the partfam library offers.
#pragma once

#include <partfam/platform.h>
#include <partfam/xml.h>
#include <partfam/util.h>
