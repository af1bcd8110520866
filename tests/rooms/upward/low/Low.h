#pragma once
// A lower room that reaches upwards, for the include check's own test.

#include "high/High.h"
