#pragma once

class TKWQuery;

// How a deletion asks: the batch asks once for the whole list before it
// begins; a single record is asked for here, once, before anything is
// touched.
enum class DeletionQuestion { AskedAlready, Ask };

// Deletes the current shipment record of `records` with its attachments as
// one unit: the attachment rows and the record go in one transaction, and
// only while the record is stored as it was read; the attachments' files
// are removed once that is committed. False when declined or refused (said
// why), and then nothing of the record is gone. A single record keeps the
// record set's rules for deleting; the batch, chosen for the whole list,
// passes over them.
bool DeleteRecordWithAttachments(TKWQuery& records,
                                 DeletionQuestion question = DeletionQuestion::AskedAlready);
