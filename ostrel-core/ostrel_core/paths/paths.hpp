// Everything of ostrel_core::paths in one include: the path type, its text forms, percent coding,
// relations between paths and the small formatters.
#pragma once

#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/names.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/paths/percent.hpp"
#include "ostrel_core/paths/relations.hpp"
