'use strict';
// The person's choice in a conflict: this device's copy or the cloud's is kept, and a cycle
// sends or takes it.

import { registerCalls } from '../core/actions.js';
import { byId } from '../core/collections.js';
import { DRAWING } from '../core/drawing.js';
import { takeInRecord } from '../core/records.js';
import { S } from '../core/state.js';
import { persistQueue, saveNow } from '../core/store.js';
import { noteChange, queueKey, unqueue } from '../core/store-state.js';
import { toast } from '../core/toast.js';
import { nowISO } from '../core/values.js';
import { invalidateLedger } from '../ledger/memo.js';
import { keepReturnExcess, reverseReturnExcess } from '../ledger/returns.js';
import { dropConflict, localCopy, takeCloudSettings } from './conflicts.js';
import { docPath, settingsPath } from './endpoints.js';
import { setSyncState, syncNow } from './sync.js';
import { saveSyncMeta, setMeta, setSyncStateFields } from './sync-meta.js';

function resolveConflict(index, keepLocal) {
  const c = S.conflicts[index];
  if (!c) return;
  const remote = c.remote || {};
  const cloudRev = Number(remote.rev) || 0;
  if (c.coll === 'settings') {
    if (keepLocal) {
      const st = S.db.settings;
      st.rev = cloudRev + 1;
      st.updatedAt = nowISO();
      st.dirty = true;
      noteChange('settings');
      setMeta(settingsPath(), remote.__updateTime, cloudRev);
      setSyncStateFields({ base: localCopy(remote, 'settings') });
    } else {
      takeCloudSettings(remote);
    }
  } else {
    const rec = byId(c.coll, c.id);
    if (keepLocal) {
      if (rec) {
        rec.rev = cloudRev + 1;
        rec.updatedAt = nowISO();
        queueKey(c.coll, c.id);
      }
    } else {
      if (rec) takeInRecord(c.coll, localCopy(remote, c.coll), rec);
      else noteChange(c.coll, c.id);
      unqueue(c.coll + '/' + c.id);
    }
    invalidateLedger(c.coll);
    setMeta(docPath(c.coll, c.id), remote.__updateTime, cloudRev);
  }
  settled(index);
}

// The conflict at that place is decided: it leaves the list, and a cycle sends what the
// decision wrote.
function settled(index) {
  dropConflict(index);
  saveNow();
  persistQueue();
  saveSyncMeta().catch((e) => console.error(e));
  if (!S.conflicts.length) setSyncState('idle');
  syncNow(true);
  DRAWING.rerenderIfNeeded();
}

// The owner's choice on an invoice returned beyond what it sold: the excess of the listed
// return is reversed (a reversal whose id the return fixes, so two devices deciding alike write
// one), or kept as it is.
function resolveOverReturn(index, reverse) {
  const c = S.conflicts[index];
  if (!c || !c.over) return;
  try {
    if (reverse) reverseReturnExcess(c.id, new Map(c.over.lines.map((l) => [l.productId, l.excess])));
    else keepReturnExcess(c.id, c.over.lines);
  } catch (e) {
    toast(e.message, 'bad');
    return;
  }
  settled(index);
}

registerCalls({ resolveConflict, resolveOverReturn });
