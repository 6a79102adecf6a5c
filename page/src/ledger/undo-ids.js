'use strict';
// Ids of the records an undo writes, fixed by what they undo: the moves that cancel an invoice's
// lines, the reversal of a return and its moves, the voucher that reverses another. Two devices
// that undo the same document write the same ids, so their undos meet in the cloud as one
// document instead of adding up. Records made before these ids keep their random ones.

const UNDO_MARK = 'undo_';

// The id of an undo record: the record kind's prefix ("m_", "ret_", "v_"), what the undo does,
// the undone record's id, and, for one of several (a line), its place.
export function undoId(prefix, what, sourceId, place) {
  return prefix + UNDO_MARK + what + '_' + sourceId + (place === undefined ? '' : '_' + place);
}

// Whether a record id is an undo's own (random ids are letters and digits after the prefix).
export function isUndoId(id) {
  const text = String(id || '');
  const cut = text.indexOf('_');
  return cut > 0 && text.startsWith(UNDO_MARK, cut + 1);
}
