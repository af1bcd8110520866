#pragma once
// The hook library's interface: a window of one process takes part in the message traffic of
// windows in other processes. A cooperating program runs the messages it receives through
// RhDispatchPosted/RhDispatchSent; registered owner windows are told about the ones they asked
// for. Programs that do not call the dispatcher are never hooked.
//
// Every value that travels between processes is 32 bits wide: windows are X11 window ids, and
// message parameters that point at data are handles of shared blocks (RhAllocShared), never
// addresses. The library is loaded at run time by name; ORVEL_RYHOOK names the file to load in
// place of the one found beside the program.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RH_LIBRARY_NAME "libRyHook.so"
#define RH_LIBRARY_ENV "ORVEL_RYHOOK"

/* RhHookTyp.Flags */
#define RH_GET_MP1 1u
#define RH_GET_MP2 2u
#define RH_RESEND 4u

/* Results */
#define RH_NO_ERROR 0u
#define RH_ERR_INVALID_ACCESS 5u    /* a shared block not meant for the calling process */
#define RH_ERR_NOT_ENOUGH_MEMORY 8u /* no free slot, or a block larger than a slot */
#define RH_ERR_INVALID_PARAMETER 87u
#define RH_ERR_INVALID_ADDRESS 487u /* a handle of no allocated block, or of an older one */
#define RH_ERR_TIMEOUT 640u         /* the shared state's mutex was not obtained in time */
#define RH_ERR_NOT_FOUND 1000u
#define RH_ERR_TABLE_FULL 1001u
#define RH_ERR_SETHOOK 1002u
#define RH_ERR_SHARED_STATE 1003u /* the per-user segment is missing, foreign or damaged */

/* Typ of a record */
#define RH_TYP_SENT 0u
#define RH_TYP_POSTED 1u

/** One registration, 28 bytes. */
typedef struct RhHookTyp {
    uint32_t hookID;      /* the registrant's identifier; a live entry never has 0 */
    uint32_t OwnerProcID; /* process that made the registration */
    uint32_t msg;         /* message id to watch */
    uint32_t QueryProcID; /* only messages received in this process; 0 = any */
    uint32_t msgSend;     /* message id sent to the owner window per match; 0 = none */
    uint32_t hwnd;        /* owner window */
    uint32_t Flags;       /* RH_GET_MP1, RH_GET_MP2, RH_RESEND */
} RhHookTyp;

/** One hooked message as its owner is told about it, 40 bytes, kept in a shared block. */
typedef struct RhMsgTyp {
    uint32_t hwnd; /* target window of the hooked message */
    uint32_t msg;
    uint32_t mp1;
    uint32_t mp2;
    uint32_t mrc;         /* answer of the delivery made under RH_RESEND; else 0 */
    uint32_t Typ;         /* RH_TYP_POSTED or RH_TYP_SENT */
    uint32_t ProcID;      /* process that caught the message */
    uint32_t OwnerProcID; /* process of the registrant */
    uint32_t rcGet1;      /* result of the get of mp1 under RH_GET_MP1; 0 if not tried */
    uint32_t rcGet2;      /* the same for mp2 */
} RhMsgTyp;
typedef RhMsgTyp* PRhMsgTyp;

/* The owner's side. */
uint32_t RhSetHook(uint32_t hwnd, uint32_t msg, uint32_t QueryProcID, uint32_t msgSend, uint32_t ID,
                   uint32_t Flags);
uint32_t RhReleaseHook(uint32_t hwnd, uint32_t ID, uint32_t Flag);
/** mp1 is the handle the owner window received with msgSend; NULL when it does not check out. */
PRhMsgTyp RhOpenHookData(uint32_t mp1);
void RhFreeHookData(PRhMsgTyp pMsg);

/* The cooperating program's side. */
/** A message taken from the program's queue; non-zero: drop it. */
uint32_t RhDispatchPosted(uint32_t hwnd, uint32_t msg, uint32_t mp1, uint32_t mp2);
/** A message about to be sent to one of the program's windows; on a non-zero result *msg is 0 and
 *  the target is to receive a null message in its place. */
uint32_t RhDispatchSent(uint32_t hwnd, uint32_t* msg, uint32_t mp1, uint32_t mp2);
/** Delivers a message synchronously to one of the program's own windows and returns its answer:
 *  used for registrations with RH_RESEND. Without a delivery callback those are not delivered. */
typedef uint32_t (*RhDeliverFn)(void* context, uint32_t hwnd, uint32_t msg, uint32_t mp1,
                                uint32_t mp2);
void RhSetDelivery(RhDeliverFn deliver, void* context);

/* Shared blocks: data that a message's parameters name by handle. A block is meant for its
 * allocating process and for forProcID (0: only the allocating process). */
uint32_t RhAllocShared(uint32_t size, uint32_t forProcID, uint32_t* handle);
/** The block in the calling process, at least size bytes; NULL when the handle does not check out.
 */
void* RhGetShared(uint32_t handle, uint32_t size);
/** Ends the calling process's hold on the block; the block goes when nobody holds it. */
uint32_t RhFreeShared(uint32_t handle);

#ifdef __cplusplus
}
#endif
