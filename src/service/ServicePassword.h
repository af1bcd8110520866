#pragma once
// The service password that guards the S0 port tests. The profile keeps only a salted hash of
// it, made and checked by the system's password hashing (libcrypt), never the password itself.
// Until a technician sets one, the factory password holds.

#include "platform/ReturnCodes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

struct AppContext;

/// The profile key of the hash, under the program's application name.
inline constexpr const char* kServicePasswordKey = "ServicePassword";
/// The entry field takes no more than this.
inline constexpr std::size_t kServicePasswordMaxLength = 9;
/// What the exchange's service password is until another is set.
inline constexpr std::string_view kDefaultServicePassword = "123";

/// Why a password cannot be the service password, or nothing when it can: one to nine
/// printable ASCII characters, as the entry field takes them.
std::optional<std::string> ServicePasswordProblem(std::string_view password);

/// A new salted hash of password (the system's preferred method); empty when hashing failed.
std::string HashServicePassword(std::string_view password);
/// Whether password matches the hash (made by HashServicePassword).
bool MatchesServicePasswordHash(std::string_view password, const std::string& hash);

/// Whether entered is the service password: the hash in the profile, the factory password
/// without one.
bool CheckServicePassword(const AppContext& context, std::string_view entered);
/// Keeps the hash of password in the profile; ERROR_INVALID_PARAMETER (and nothing changed) for
/// a password that ServicePasswordProblem refuses or that could not be hashed.
ApiRet SetServicePassword(AppContext& context, std::string_view password);
/// Removes the set password: the factory password holds again.
ApiRet ResetServicePassword(AppContext& context);

/// The attempts of one S0 window: a wrong entry counts, and the fourth one ends the window.
class ServicePasswordGate {
public:
    enum class Result { Accepted, Wrong, Exhausted };

    static constexpr int kAllowedWrongEntries = 3;

    Result check(const AppContext& context, std::string_view entered);
    int wrongEntries() const { return wrong_; }

private:
    int wrong_ = 0;
};

} // namespace orvel
