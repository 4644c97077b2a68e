/*
 * Defines the global pointer to the SECS-I change dialog, null at start.
 */
#include "s_cgsecs.h"

TformChgSECS *formChgSECS = nullptr;
