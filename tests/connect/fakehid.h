#pragma once

// An in-process stand-in for the hidapi calls of the USB transport, for tests that need to know
// exactly what was written when and exactly what each read returns. Reads and writes happen in the
// link worker's thread, the control functions in the test's thread.

#include <QByteArray>
#include <QList>

#include <functional>

namespace fakehid {

struct Write
{
    qint64 atMs = 0;     // on the clock of nowMs()
    int readsBefore = 0; // reads done before this write
    QByteArray report;
};

// Back to a present device, no reports, no writes, no reads counted, no responder, reads
// succeed.
void reset();
qint64 nowMs();

// hid_open succeeds only while the device is present.
void setPresent(bool present);
// Every read of an open handle fails (the device was unplugged).
void setReadError(bool failing);

// The bytes one read returns; the read with the given number (see readCount()) is the first
// that may return them. -1 means the next read.
void pushReport(const QByteArray &bytes, int availableAtRead = -1);
int pendingReports();

// Answers written reports: the returned reports are queued for the following reads.
using Responder = std::function<QList<QByteArray>(const QByteArray &report)>;
void setResponder(Responder responder);

QList<Write> writes();
int readCount();
int openHandles();
bool lastOpenWasNonBlocking();

} // namespace fakehid
