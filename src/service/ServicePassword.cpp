#include "service/ServicePassword.h"

#include "context/AppContext.h"
#include "platform/Profile.h"

#include <crypt.h>

#include <memory>

namespace orvel {
namespace {

/// The longest hash the profile is asked for; libcrypt's own bound for a setting and a hash.
constexpr std::size_t kHashLimit = CRYPT_OUTPUT_SIZE;

/// A failed crypt call gives a text that starts with '*' (or nothing at all).
bool validHash(const char* hash) {
    return hash && hash[0] != '\0' && hash[0] != '*';
}

std::string hashWith(std::string_view password, const char* setting) {
    // crypt_data is large; its work area must not lie on a window thread's stack.
    auto data = std::make_unique<crypt_data>();
    const std::string phrase(password);
    const char* hash = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
    return validHash(hash) ? std::string(hash) : std::string();
}

/// Compares the whole length whatever the first difference, so the time taken tells nothing.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<std::string> storedHash(const AppContext& context) {
    return context.frame.profile->queryText(context.frame.applicationName, kServicePasswordKey,
                                            kHashLimit);
}

} // namespace

std::optional<std::string> ServicePasswordProblem(std::string_view password) {
    if (password.empty())
        return "Das Service-Passwort darf nicht leer sein.";
    if (password.size() > kServicePasswordMaxLength)
        return "Das Service-Passwort hat höchstens " + std::to_string(kServicePasswordMaxLength) +
               " Zeichen.";
    for (const char c : password) {
        if (c < 0x21 || c > 0x7E)
            return "Das Service-Passwort besteht nur aus Buchstaben, Ziffern und Satzzeichen "
                   "(ASCII, ohne Leerzeichen).";
    }
    return std::nullopt;
}

std::string HashServicePassword(std::string_view password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // No prefix: the method libcrypt prefers, with a salt from the system's random source.
    if (!validHash(crypt_gensalt_rn(nullptr, 0, nullptr, 0, setting, sizeof setting)))
        return {};
    return hashWith(password, setting);
}

bool MatchesServicePasswordHash(std::string_view password, const std::string& hash) {
    if (!validHash(hash.c_str()))
        return false;
    const std::string again = hashWith(password, hash.c_str());
    return !again.empty() && sameText(again, hash);
}

bool CheckServicePassword(const AppContext& context, std::string_view entered) {
    if (const auto hash = storedHash(context))
        return MatchesServicePasswordHash(entered, *hash);
    return sameText(std::string(entered), std::string(kDefaultServicePassword));
}

ApiRet SetServicePassword(AppContext& context, std::string_view password) {
    if (ServicePasswordProblem(password))
        return ERROR_INVALID_PARAMETER;
    const std::string hash = HashServicePassword(password);
    if (hash.empty())
        return ERROR_INVALID_PARAMETER;
    return context.frame.profile->writeText(context.frame.applicationName, kServicePasswordKey,
                                            hash);
}

ApiRet ResetServicePassword(AppContext& context) {
    return context.frame.profile->deleteKey(context.frame.applicationName, kServicePasswordKey);
}

ServicePasswordGate::Result ServicePasswordGate::check(const AppContext& context,
                                                       std::string_view entered) {
    if (CheckServicePassword(context, entered))
        return Result::Accepted;
    ++wrong_;
    return wrong_ > kAllowedWrongEntries ? Result::Exhausted : Result::Wrong;
}

} // namespace orvel
