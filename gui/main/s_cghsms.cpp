/*
 * Defines the global pointer to the HSMS change dialog, null at start.
 */
#include "s_cghsms.h"

TformChgHSMS *formChgHSMS = nullptr;
