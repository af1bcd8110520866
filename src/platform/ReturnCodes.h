/*
 * Gives results a common type, ApiRet, and names for its values. Since success is zero, a caller
 * can write if (const ApiRet rc = ...) and enter the branch on failure, as Profile does. ApiRet is
 * a plain alias of a 32-bit unsigned integer, so the compiler does not stop an unrelated number
 * from being returned as a result.
 */
#pragma once
// The program's results are the return codes of the system it was first written for: 0 is
// success, and the numbers below are what the messages and help panels refer to. Linux errors
// are mapped onto them in one table (Errors.cpp).

#include <cstdint>

namespace orvel {

using ApiRet = std::uint32_t;

inline constexpr ApiRet NO_ERROR = 0;
inline constexpr ApiRet ERROR_INVALID_FUNCTION = 1;
// Profile's constructor relies on this code to tell a file that can still be created from one that
// cannot be read.
inline constexpr ApiRet ERROR_FILE_NOT_FOUND = 2;
inline constexpr ApiRet ERROR_PATH_NOT_FOUND = 3;
inline constexpr ApiRet ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr ApiRet ERROR_ACCESS_DENIED = 5;
inline constexpr ApiRet ERROR_INVALID_HANDLE = 6;
inline constexpr ApiRet ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr ApiRet ERROR_INVALID_ACCESS = 12;
inline constexpr ApiRet ERROR_INVALID_DRIVE = 15;
inline constexpr ApiRet ERROR_CURRENT_DIRECTORY = 16;
inline constexpr ApiRet ERROR_NOT_SAME_DEVICE = 17;
inline constexpr ApiRet ERROR_NO_MORE_FILES = 18;
inline constexpr ApiRet ERROR_WRITE_PROTECT = 19;
inline constexpr ApiRet ERROR_NOT_READY = 21;
inline constexpr ApiRet ERROR_CRC = 23;
inline constexpr ApiRet ERROR_SEEK = 25;
inline constexpr ApiRet ERROR_WRITE_FAULT = 29;
inline constexpr ApiRet ERROR_READ_FAULT = 30;
inline constexpr ApiRet ERROR_GEN_FAILURE = 31;
inline constexpr ApiRet ERROR_SHARING_VIOLATION = 32;
inline constexpr ApiRet ERROR_LOCK_VIOLATION = 33;
inline constexpr ApiRet ERROR_HANDLE_EOF = 38;
inline constexpr ApiRet ERROR_HANDLE_DISK_FULL = 39;
inline constexpr ApiRet ERROR_NOT_SUPPORTED = 50;
inline constexpr ApiRet ERROR_FILE_EXISTS = 80;
inline constexpr ApiRet ERROR_CANNOT_MAKE = 82;
// Profile returns it for a refused application or key name, before anything is changed.
inline constexpr ApiRet ERROR_INVALID_PARAMETER = 87;
inline constexpr ApiRet ERROR_INTERRUPT = 95;
inline constexpr ApiRet ERROR_DEVICE_IN_USE = 99;
inline constexpr ApiRet ERROR_DRIVE_LOCKED = 108;
inline constexpr ApiRet ERROR_BROKEN_PIPE = 109;
inline constexpr ApiRet ERROR_OPEN_FAILED = 110;
inline constexpr ApiRet ERROR_BUFFER_OVERFLOW = 111;
inline constexpr ApiRet ERROR_DISK_FULL = 112;
inline constexpr ApiRet ERROR_SEM_TIMEOUT = 121;
inline constexpr ApiRet ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr ApiRet ERROR_INVALID_NAME = 123;
inline constexpr ApiRet ERROR_NEGATIVE_SEEK = 131;
inline constexpr ApiRet ERROR_BUSY = 170;
inline constexpr ApiRet ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr ApiRet ERROR_PIPE_BUSY = 231;
inline constexpr ApiRet ERROR_EA_LIST_INCONSISTENT = 255;
inline constexpr ApiRet ERROR_DIRECTORY = 267;
inline constexpr ApiRet ERROR_EAS_DIDNT_FIT = 275;
inline constexpr ApiRet ERROR_EA_FILE_CORRUPT = 276;
inline constexpr ApiRet ERROR_EA_TABLE_FULL = 277;
inline constexpr ApiRet ERROR_INVALID_EA_HANDLE = 278;
inline constexpr ApiRet ERROR_EAS_NOT_SUPPORTED = 282;
// MutexSem::release returns it both for a mutex nobody holds and for one held by another thread.
inline constexpr ApiRet ERROR_NOT_OWNER = 288;
inline constexpr ApiRet ERROR_TOO_MANY_POSTS = 298;
// Describes the state that was found, not a refusal: EventSem::post has still counted the post and
// notified the waiters.
inline constexpr ApiRet ERROR_ALREADY_POSTED = 299;
// EventSem::reset returns it when the count was already 0; a postCount pointer is filled in even
// then.
inline constexpr ApiRet ERROR_ALREADY_RESET = 300;
inline constexpr ApiRet ERROR_SEM_BUSY = 301;
inline constexpr ApiRet ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr ApiRet ERROR_MR_UN_ACC_MSGF = 318;
inline constexpr ApiRet ERROR_MR_INV_IVCOUNT = 320;
inline constexpr ApiRet ERROR_INVALID_ADDRESS = 487;
// The time-out result of EventSem::wait and MutexSem::request; a caller that tests for
// ERROR_SEM_TIMEOUT would miss it.
inline constexpr ApiRet ERROR_TIMEOUT = 640;

} // namespace orvel
