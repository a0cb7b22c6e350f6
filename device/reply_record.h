// Copying controller replies into the records the window keeps.
#pragma once

#include <QByteArray>
#include <cstddef>

// Copies a compact reply frame of `size` bytes into a record of recordSize
// bytes: its header and payload from the front, and, for records that end in
// the checksum (withChecksum), the two checksum bytes when the payload fills
// the record up to them. A reply shorter than the record leaves the rest of
// the record zero; nothing past the frame's own bytes is read.
void copyReplyRecord(void *record, std::size_t recordSize, const unsigned char *compact, int size,
                     bool withChecksum);
void copyReplyRecord(void *record, std::size_t recordSize, const QByteArray &compact,
                     bool withChecksum);

// The little-endian float at a frame offset; bytes past the frame's payload
// read as zero.
float replyFloat(const unsigned char *compact, int size, int offset);
float replyFloat(const QByteArray &compact, int offset);
