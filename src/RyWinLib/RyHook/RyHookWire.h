#pragma once
// How a hooked message travels between programs on X11: a ClientMessage of format 32 to the
// owner window, answered by a ClientMessage to the sender's reply window. An owner that is not
// built on this library (a Qt program's native event filter) reads and answers these words.
//
// Client messages carry no trustworthy sender: an owner acts on one only when its record handle
// checks out (RhOpenHookData), and a sender takes a reply only for the serial and record it sent.

#include <stdint.h>

#define RH_WIRE_MESSAGE_ATOM "ORVEL_RYHOOK_MESSAGE"
#define RH_WIRE_REPLY_ATOM "ORVEL_RYHOOK_REPLY"

/* data32 of a message: */
#define RH_WIRE_MSG 0      /* the owner's message id (msgSend) */
#define RH_WIRE_MP1 1      /* the record's handle */
#define RH_WIRE_MP2 2      /* the entry's hookID */
#define RH_WIRE_REPLY_TO 3 /* the window that takes the reply */
#define RH_WIRE_SERIAL 4

/* data32 of a reply: */
#define RH_WIRE_REPLY_SERIAL 0
#define RH_WIRE_REPLY_RESULT 1
#define RH_WIRE_REPLY_MP1 2 /* the record handle of the message answered */
