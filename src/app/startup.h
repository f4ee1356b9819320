#pragma once

#include "data/schema_version.h"

// The start-up sequence: screen check, splash, database, main window, then
// enrolment on a first run or logon; runs the program until the main window
// closes. Returns the process exit code.
int RunProgram();

// Users whose SYS_USER is "是"; none means a first run.
double AdministratorCount();

enum class SchemaCheck { Ready, Declined, Refused };
// Opens the database of the alias and brings it to the program's schema
// version: an older one is upgraded once the operator agrees (declined, it
// is left untouched); a newer one, or a failed upgrade, is refused with its
// message. Throws the database's error when it cannot be opened or read.
// `upgrade`, when given, receives what an upgrade did (its copy aside).
SchemaCheck PrepareSchema(const SchemaSteps& steps = SchemaUpgradeSteps(),
                          SchemaUpgrade* upgrade = nullptr);
// Once the upgraded database has opened: says where the copy kept aside
// before the upgrade is and what it holds, and removes it if the operator
// agrees. Nothing when no copy was made.
void OfferToRemoveUpgradeCopy(const SchemaUpgrade& upgrade);
