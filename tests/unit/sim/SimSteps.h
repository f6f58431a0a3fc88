#pragma once

#include "TestClient.h"

#include <string>

namespace vendrel::sim::test {

// The login form body as the seller tool sends it: the field sequence twice. name and password are
// GBK; with encode they are form-encoded, otherwise inserted raw.
std::string loginBody(const std::string& token, const std::string& name, const std::string& password,
                      bool encode = true);

// The form token of a page, read the way the seller tool reads it.
std::string pageToken(const std::string& page);

// Reads the login page and posts the login form; returns the answer to the post.
Reply logIn(TestClient& client, const std::string& nameUtf8, const std::string& passwordUtf8);

} // namespace vendrel::sim::test
