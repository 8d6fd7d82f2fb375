// Security levels: the new conferences' bits cleared in every SECLEVEL.DAT record.
#pragma once

void UpdateSecurityLevels();
