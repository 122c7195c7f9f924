#pragma once
// "config.xml" holds a password, so every part of the program that writes to it keeps
// it readable and writable by its owner only.
#include <string>

// Creates the file empty with mode 0600, or takes the group's and others' permissions
// from an existing one. False when the file cannot be created, is not a regular file
// or its permissions cannot be narrowed.
bool RestrictFileToOwner(const std::string& fileName);
