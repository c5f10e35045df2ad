/*
 * Implements the fake adapter, logging each IDevice call in calls. Smbus turns an SMBus call into
 * the messages the kernel would put on the bus and hands them to Bus, which plays the slave. Bus
 * picks the reply stream by the first byte of the last write, fills the read messages, puts the
 * slave's PEC right after the data, and records the transfer in wire. Smbus then makes the
 * kernel's checks on the result: the block count range, trimming to the count, and PEC
 * verification. SetSlave and SetPec store the state that Smbus uses, while Transfer passes plain
 * I2C messages straight to Bus.
 */
#include "FakeI2cDevice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/board/SmbusPec.h"

namespace {

// The 7-bit address is shifted left with R/W in bit 0: 0x0B gives 0x16 to write and 0x17 to read.
uint8_t AddrByte(uint16_t addr7, bool read) { return static_cast<uint8_t>(addr7 << 1 | (read ? 1 : 0)); }

// The PEC the kernel computes over the messages of one transfer (last byte of the last message excluded
// when it is the PEC itself).
uint8_t MessagesPec(const std::vector<i2cdev::Message>& messages, size_t skipLast) {
    // Each message contributes its address byte before its data. skipLast 1 leaves out the final
    // byte of the last message, so a received PEC can be recomputed and compared; the last message
    // must then hold at least one byte.
    uint8_t crc = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        const auto& m = messages[i];
        const uint8_t a = AddrByte(m.addr7, m.read);
        crc = smbus::Crc8({&a, 1}, crc);
        size_t n = m.bytes.size() - (i + 1 == messages.size() ? skipLast : 0);
        crc = smbus::Crc8({m.bytes.data(), n}, crc);
    }
    return crc;
}

}  // namespace

// Plain I2C, emulated SMBus calls, SMBus block reads and PEC.
unsigned long FakeI2cDevice::FullFunctions() {
    return I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL | I2C_FUNC_SMBUS_READ_BLOCK_DATA | I2C_FUNC_SMBUS_PEC;
}

// The descriptor is 100 plus the adapter number (103 for adapter 3). An unlisted adapter gives
// -ENOENT and leaves openFds unchanged. The first successful open fixes funcs to the full set
// unless the test already set it.
int FakeI2cDevice::Open(int adapter) {
    calls.push_back("open " + std::to_string(adapter));
    for (int a : adapters)
        if (a == adapter) {
            ++openFds;
            if (!funcs) funcs = FullFunctions();
            return 100 + adapter;
        }
    return -ENOENT;
}

void FakeI2cDevice::Close(int) {
    calls.push_back("close");
    // Decrements whatever fd is passed, so openFds counts opens minus closes.
    --openFds;
}

int FakeI2cDevice::Functionality(int, unsigned long& out) {
    calls.push_back("funcs");
    out = funcs.value_or(FullFunctions());
    return 0;
}

int FakeI2cDevice::SetSlave(int, int addr7) {
    char text[16];
    std::snprintf(text, sizeof text, "slave %02x", addr7);
    calls.push_back(text);
    // On failure slave_ keeps its previous address.
    if (slaveErrno) return -slaveErrno;
    slave_ = addr7;
    return 0;
}

int FakeI2cDevice::SetPec(int, bool on) {
    calls.push_back(on ? "pec 1" : "pec 0");
    pec_ = on;
    return 0;
}

int FakeI2cDevice::Bus(std::vector<i2cdev::Message>& messages) {
    if (failErrno) return -failErrno;
    // Only the first message's address is checked. Another address gets -ENXIO, as a NACK would.
    if (messages.empty() || messages[0].addr7 != slaveAddr7) return -ENXIO;
    // The slave: a write message starting with a command selects what a following read returns.
    std::vector<uint8_t> stream = receiveReply;
    for (const auto& m : messages)
        if (!m.read && !m.bytes.empty()) {
            auto it = replies.find(m.bytes[0]);
            stream = it == replies.end() ? std::vector<uint8_t>{} : it->second;
        }
    Xfer t;
    for (auto& m : messages) {
        if (m.read) {
            const size_t n = m.bytes.size();
            for (size_t i = 0; i < n; ++i) {
                // A read gets the stream bytes, then the PEC byte, then 0xFF for anything further
                // asked.
                if (i < stream.size()) {
                    m.bytes[i] = stream[i];
                } else if (i == stream.size()) {
                    // the slave's PEC follows its data: over everything on the bus so far
                    std::vector<i2cdev::Message> sofar(messages.begin(),
                                                       messages.begin() + (&m - &messages[0]));
                    i2cdev::Message part{m.addr7, true, std::vector<uint8_t>(stream.begin(), stream.end())};
                    sofar.push_back(part);
                    m.bytes[i] = static_cast<uint8_t>(MessagesPec(sofar, 0) ^ (corruptPec ? 0x5A : 0));
                } else {
                    m.bytes[i] = 0xFF;
                }
            }
        }
        // Recorded after filling, so wire shows the bytes as read.
        t.push_back({m.addr7, m.read, m.bytes});
    }
    wire.push_back(t);
    return 0;
}

int FakeI2cDevice::Transfer(int, std::vector<i2cdev::Message>& messages) {
    calls.push_back("rdwr " + std::to_string(messages.size()));
    // Without I2C_FUNC_I2C nothing reaches Bus or wire.
    if (!(funcs.value_or(FullFunctions()) & I2C_FUNC_I2C)) return -EOPNOTSUPP;  // no master_xfer
    return Bus(messages);
}

int FakeI2cDevice::Smbus(int, uint8_t readWrite, uint8_t command, uint32_t size, i2c_smbus_data* data) {
    char text[48];
    std::snprintf(text, sizeof text, "smbus %c %02x %u", readWrite == I2C_SMBUS_READ ? 'r' : 'w', command,
                  size);
    calls.push_back(text);
    // The adapter's driver refuses what it cannot make.
    const unsigned long needed = i2cdev::FunctionOf(readWrite, size);
    if ((funcs.value_or(FullFunctions()) & needed) != needed) return -EOPNOTSUPP;
    const bool read = readWrite == I2C_SMBUS_READ;
    const uint16_t a = static_cast<uint16_t>(slave_);
    std::vector<i2cdev::Message> m;
    auto write = [&](std::vector<uint8_t> b) { m.push_back({a, false, std::move(b)}); };
    auto readN = [&](size_t n) { m.push_back({a, true, std::vector<uint8_t>(n)}); };
    // A quick command never carries a PEC.
    bool pec = pec_ && size != I2C_SMBUS_QUICK;
    switch (size) {
        case I2C_SMBUS_QUICK:
            // One empty message whose direction is readWrite.
            m.push_back({a, read, {}});
            break;
        case I2C_SMBUS_BYTE:
            if (read)
                readN(1);
            else
                write({command});
            break;
        case I2C_SMBUS_BYTE_DATA:
            if (read)
                write({command}), readN(1);
            else
                write({command, data->byte});
            break;
        case I2C_SMBUS_WORD_DATA:
            if (read)
                write({command}), readN(2);
            else
                write({command, static_cast<uint8_t>(data->word), static_cast<uint8_t>(data->word >> 8)});
            break;
        case I2C_SMBUS_PROC_CALL:
            write({command, static_cast<uint8_t>(data->word), static_cast<uint8_t>(data->word >> 8)});
            readN(2);
            break;
        case I2C_SMBUS_BLOCK_DATA:
            if (read) {
                write({command});
                // Asks for the count byte plus the 32-byte maximum; the reply is trimmed below.
                readN(1 + I2C_SMBUS_BLOCK_MAX);  // the count byte decides how much is kept
            } else {
                // block[0] is the count. Count plus one bytes are copied and the command is put in
                // front, giving [command][count][data].
                if (data->block[0] > I2C_SMBUS_BLOCK_MAX) return -EINVAL;
                write(std::vector<uint8_t>(data->block, data->block + 1 + data->block[0]));
                m.back().bytes.insert(m.back().bytes.begin(), command);
            }
            break;
        default:
            return -EINVAL;
    }
    // If the last message reads, a placeholder byte is reserved for the slave's PEC, which Bus
    // fills. If it writes, the host PEC over all messages is appended.
    const bool lastReads = m.back().read;
    if (pec) {
        if (lastReads)
            m.back().bytes.push_back(0);
        else
            m.back().bytes.push_back(MessagesPec(m, 0));
    }
    if (int r = Bus(m); r < 0) return r;
    auto& last = m.back().bytes;
    if (size == I2C_SMBUS_BLOCK_DATA && read) {
        const uint8_t count = last[0];
        // A count of 0 or over 32 is refused with -EPROTO. This is why a zero-length SMBus block
        // read fails in the tests.
        if (count == 0 || count > I2C_SMBUS_BLOCK_MAX) return -EPROTO;
        // the kernel's block read stops after the count's bytes (and the PEC)
        last.resize(1 + count + (pec ? 1 : 0));
        wire.back().back().bytes = last;
    }
    // The slave's PEC is recomputed over every byte but the last and compared. A mismatch returns
    // before anything is copied into data.
    if (pec && lastReads && MessagesPec(m, 1) != last.back()) return -EBADMSG;
    // ProcessCall writes a word and also returns one, so it is unpacked like a read.
    if (read || size == I2C_SMBUS_PROC_CALL) {
        switch (size) {
            case I2C_SMBUS_BYTE:
            case I2C_SMBUS_BYTE_DATA:
                data->byte = last[0];
                break;
            case I2C_SMBUS_WORD_DATA:
            case I2C_SMBUS_PROC_CALL:
                // Low byte first.
                data->word = static_cast<uint16_t>(last[0] | last[1] << 8);
                break;
            case I2C_SMBUS_BLOCK_DATA:
                // Copies the count byte plus count data bytes, so block[0] holds the count.
                std::memcpy(data->block, last.data(), 1 + last[0]);
                break;
            default:
                break;
        }
    }
    return 0;
}
