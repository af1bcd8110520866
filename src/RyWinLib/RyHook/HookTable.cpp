/*
 * Keeps a dense array of registrations and runs single messages through a copy of it. The table
 * functions change the array in place and take no lock, so their callers run them inside
 * WithTable. The first entry switches the dispatching on through TableOps, and removing the last
 * one switches it off. Dispatch reaches windows, processes and shared blocks only through
 * DispatchOps; it reuses one record for the matching entries and adds their answers up, and a
 * non-zero sum tells the caller to drop the message.
 */
#include "RyWinLib/RyHook/HookTable.h"

namespace ryhook {

namespace {

// Needs index below count. Later entries move down one place, so registration order, which is also
// dispatch order, survives. During a failed first registration installed is still 0, so the
// rollback does not call uninstall.
void RemoveAt(HookTable& table, uint32_t index, const TableOps& ops) {
    for (uint32_t i = index; i + 1 < table.count; ++i)
        table.entries[i] = table.entries[i + 1];
    --table.count;
    table.entries[table.count] = RhHookTyp{};
    if (table.count == 0 && table.installed) {
        table.installed = 0;
        ops.uninstall();
    }
}

// Every field counts: an entry re-registered with other flags since the snapshot no longer matches
// and stays.
bool SameEntry(const RhHookTyp& a, const RhHookTyp& b) {
    return a.hookID == b.hookID && a.OwnerProcID == b.OwnerProcID && a.msg == b.msg &&
           a.QueryProcID == b.QueryProcID && a.msgSend == b.msgSend && a.hwnd == b.hwnd &&
           a.Flags == b.Flags;
}

} // namespace

uint32_t SetHook(HookTable& table, uint32_t callerPid, uint32_t hwnd, uint32_t msg,
                 uint32_t queryProcId, uint32_t msgSend, uint32_t id, uint32_t flags,
                 const TableOps& ops, bool* appended) {
    if (appended)
        *appended = false;
    if (id == 0 || hwnd == 0 || msg == msgSend)
        return RH_ERR_INVALID_PARAMETER;
    // A full table refuses even a call that would only replace an entry.
    if (table.count >= kTableSize)
        return RH_ERR_TABLE_FULL;

    // Serves as both the "not found" mark and the slot to append to; the check above keeps it
    // inside the array, at most 19.
    uint32_t index = table.count;
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.entries[i].hookID == id && table.entries[i].OwnerProcID == callerPid) {
            index = i;
            break;
        }
    }
    const bool append = index == table.count;
    const RhHookTyp previous = table.entries[index];
    table.entries[index] = RhHookTyp{id, callerPid, msg, queryProcId, msgSend, hwnd, flags};
    if (append)
        ++table.count;

    if (!table.installed) {
        if (!ops.install()) {
            // Nothing is left behind, so that the next registration tries the installation again.
            if (append)
                RemoveAt(table, index, ops);
            else
                table.entries[index] = previous;
            return RH_ERR_SETHOOK;
        }
        table.installed = 1;
    }
    if (appended)
        *appended = append;
    return RH_NO_ERROR;
}

uint32_t ReleaseHook(HookTable& table, uint32_t callerPid, uint32_t id, const TableOps& ops) {
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.entries[i].hookID == id && table.entries[i].OwnerProcID == callerPid) {
            RemoveAt(table, i, ops);
            return RH_NO_ERROR;
        }
    }
    return RH_ERR_NOT_FOUND;
}

bool RemoveEntry(HookTable& table, const RhHookTyp& entry, const TableOps& ops) {
    for (uint32_t i = 0; i < table.count; ++i) {
        if (SameEntry(table.entries[i], entry)) {
            RemoveAt(table, i, ops);
            return true;
        }
    }
    return false;
}

uint32_t RemoveEntriesOf(HookTable& table, const std::function<bool(uint32_t pid)>& gone,
                         const TableOps& ops) {
    uint32_t removed = 0;
    // The index stands still after a removal because the next entry has moved into its place. With
    // A, B, C and the owners of A and B gone, slot 0 is emptied twice, C stays and 2 is returned.
    for (uint32_t i = 0; i < table.count;) {
        if (gone(table.entries[i].OwnerProcID)) {
            RemoveAt(table, i, ops);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

uint32_t Dispatch(const HookTable& snapshot, uint32_t typ, uint32_t hwnd, uint32_t msg,
                  uint32_t mp1, uint32_t mp2, const DispatchOps& ops) {
    if (!snapshot.installed)
        return 0;
    uint32_t result = 0;
    RhMsgTyp* record = nullptr;
    uint32_t recordHandle = 0;
    const uint32_t count = snapshot.count < kTableSize ? snapshot.count : kTableSize;
    // The walk runs over the snapshot: removing a stale entry from the shared table cannot make
    // the walk skip the entry that moves into its place.
    for (uint32_t i = 0; i < count; ++i) {
        const RhHookTyp& entry = snapshot.entries[i];
        if (entry.msg != msg)
            continue;
        if (!ops.isWindow(entry)) {
            ops.removeStale(entry);
            continue;
        }
        if (entry.QueryProcID != 0 && entry.QueryProcID != ops.processId)
            continue;
        // The common path allocates nothing: the record is made at the first match.
        if (!record) {
            record = ops.allocRecord(&recordHandle);
            // Without a record no entry has been handled yet, so there is no answer to lose and
            // nothing to free.
            if (!record)
                return 0;
            *record = RhMsgTyp{};
            record->hwnd = hwnd;
            record->msg = msg;
            record->mp1 = mp1;
            record->mp2 = mp2;
            record->Typ = typ;
        }
        if (entry.Flags & RH_GET_MP1)
            record->rcGet1 = ops.get(mp1);
        if (entry.Flags & RH_GET_MP2)
            record->rcGet2 = ops.get(mp2);
        // Only a posted message whose parameters could be obtained is delivered here, before the
        // send, so that the owner finds the answer in mrc. The result becomes 1 because the target
        // has now had the message; an owner then answering 2 makes it 3.
        if ((entry.Flags & RH_RESEND) && record->Typ != RH_TYP_SENT && record->rcGet1 == 0 &&
            record->rcGet2 == 0) {
            record->mrc = ops.deliver(*record);
            result = 1;
        }
        if (entry.msgSend != 0) {
            // Set anew for each entry since the record is shared; RhFreeHookData compares the two
            // ids to decide whether the owner has a hold to give up.
            record->ProcID = ops.processId;
            record->OwnerProcID = entry.OwnerProcID;
            result += ops.send(entry, recordHandle);
        }
        // A failed get alone makes the sum non-zero, even when the owner answers 0.
        result += record->rcGet1 + record->rcGet2;
    }
    // Gives up this process's hold only; an owner granted the record keeps it until it frees it.
    if (record)
        ops.freeRecord(recordHandle);
    return result;
}

uint32_t DispatchSent(const HookTable& snapshot, uint32_t hwnd, uint32_t& msg, uint32_t mp1,
                      uint32_t mp2, const DispatchOps& ops) {
    const uint32_t result = Dispatch(snapshot, RH_TYP_SENT, hwnd, msg, mp1, mp2, ops);
    if (result != 0)
        msg = 0;
    return result;
}

} // namespace ryhook
