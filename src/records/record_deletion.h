#pragma once

class TKWQuery;

// Deletes the current shipment record of `records` with its attachments as
// one unit: the attachment rows and the record go in one transaction, and
// only while the record is stored as it was read; the attachments' files
// are removed once that is committed. Asks nothing; false when refused
// (said why), and then nothing of the record is gone.
bool DeleteRecordWithAttachments(TKWQuery& records);
