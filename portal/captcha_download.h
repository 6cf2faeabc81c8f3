#pragma once
// One file fetched by the program itself (the portal's captcha image), with the program's HTTP
// layer: https only, plain http only to this machine (the stand-in portal).
#include <filesystem>
#include <string>

namespace portal {

// Saves the answer to a GET of address as file (replacing it). cookies: the Cookie header
// value to send ("" for none). Throws std::runtime_error with the words for the person.
void downloadFile(const std::string& address, const std::string& cookies, const std::filesystem::path& file);

}  // namespace portal
