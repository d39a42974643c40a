// Everything the partfam library offers.
#pragma once

#include <partfam/platform.h>
#include <partfam/xml.h>
#include <partfam/util.h>
#include <partfam/eval.h>
#include <partfam/value_cache.h>
#include <partfam/family.h>
#include <partfam/table.h>
#include <partfam/mapping.h>
#include <partfam/toc.h>
#include <partfam/icons.h>
