#pragma once

#include <QString>

// Opens the database of the alias and fills the process-wide values read
// from it: the folders, the sender company and the numbering switches.
// Throws the database's error when it cannot be opened.
void OpenSession();
// Closes the database and lets go of its folder.
void CloseSession();

// OpenSession for a program without windows (kwfast-print, the service): the
// database must be at this program's version, which only kwfast upgrades.
// Empty when open, else why not.
QString OpenToolSession();
