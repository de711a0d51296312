// vs_sc5.cpp - the filter frame and the host file access: the entry table, the information answers,
// instances and their save blocks, output routine slots, the block file wrappers, the character stream
// and the binding of an instance to a host file.
#include "vsd_sc5.h"

#include <stdlib.h>
#include <string.h>

extern "C" {

// ---- identification -----------------------------------------------------------------------------

extern const Sc5OverlayId VwSc5OverlayId = {0x0582, 0x79, "SuperCalc 5"};

namespace {

const uint16_t kOverlayCount = 1;
const char kBuildDate[] = "Oct 12 1995";
const char kBuildTime[] = "17:02:59";

// Host buffers need not be aligned: answers are stored byte by byte, in the machine's order.
void put_bytes(void* buf, const void* value, int size) {
    const uint8_t* from = (const uint8_t*)value;
    uint8_t* to = (uint8_t*)buf;
    for (int i = 0; i < size; ++i) to[i] = from[i];
}

void put_u16(void* buf, uint16_t value) { put_bytes(buf, &value, sizeof value); }

void put_u32(void* buf, uint32_t value) { put_bytes(buf, &value, sizeof value); }

}  // namespace

// ---- entry table and information --------------------------------------------------------------

void VwGetRtns(SoRoutine* table, uint16_t level) {
    table[SC5_SLOT_STREAM_OPEN] = (SoRoutine)VwStreamOpen;
    table[SC5_SLOT_STREAM_SECTION] = (SoRoutine)VwStreamSection;
    table[SC5_SLOT_STREAM_READ] = (SoRoutine)VwStreamRead;
    table[SC5_SLOT_STREAM_TELL] = (SoRoutine)VwStreamTell;
    table[SC5_SLOT_STREAM_SEEK] = (SoRoutine)VwStreamSeek;
    table[SC5_SLOT_GET_INFO] = (SoRoutine)VwGetInfo;
    table[SC5_SLOT_GET_DATA] = (SoRoutine)VwGetData;
    table[SC5_SLOT_SET_DATA] = (SoRoutine)VwSetData;
    table[SC5_SLOT_LOCAL_UP] = (SoRoutine)VwLocalUp;
    table[SC5_SLOT_LOCAL_DOWN] = (SoRoutine)VwLocalDown;
    table[SC5_SLOT_ALLOC_PROC] = (SoRoutine)VwAllocProc;
    table[SC5_SLOT_FREE_PROC] = (SoRoutine)VwFreeProc;
    table[SC5_SLOT_SET_USER] = (SoRoutine)VwSetUser;
    table[SC5_SLOT_SET_SO_RTN] = (SoRoutine)VwSetSoRtn;
    table[SC5_SLOT_STREAM_CLOSE] = (SoRoutine)VwStreamClose;
    table[15] = nullptr;
    table[16] = nullptr;
    table[SC5_SLOT_STREAM_READ_RECORD] = (SoRoutine)VwStreamReadRecord;
    if (level >= SC5_LEVEL_DO_SPECIAL) table[SC5_SLOT_DO_SPECIAL] = (SoRoutine)VwDoSpecial;
}

uint16_t VwGetInfo(void* buf, uint16_t request, SoWord) {
    switch (request) {
    case 1: put_u16(buf, SC5_SAVE_SIZE); return 1;
    case 2: put_u16(buf, (uint16_t)offsetof(Sc5Proc, so_rtns)); return 1;
    case 3: put_u16(buf, 14); return 1;
    case 4: put_u16(buf, 400); return 1;
    case 5: put_u16(buf, 440); return 1;
    case 6: put_u16(buf, kOverlayCount); return 1;
    case 7: {
        const Sc5OverlayId* id = &VwSc5OverlayId;
        for (uint16_t i = 0; i < kOverlayCount; ++i) put_u16((uint8_t*)buf + 2 * i, id[i].id);
        return 1;
    }
    case 8: strcpy((char*)buf, kBuildDate); return 1;
    case 9: strcpy((char*)buf, kBuildTime); return 1;
    case 10:
    case 11: put_u16(buf, 0); return 1;
    case 12: put_u32(buf, 0x12345678u); return 1;
    default: return 0;
    }
}

void VwStreamClose(SoWord, SoWord) {}
void VwStreamReadRecord(SoWord, SoWord, SoWord) {}
void VwDoSpecial(SoWord, SoWord, SoWord, SoWord, SoWord, SoWord) {}
void VwGetSectionData(SoWord, SoWord) {}
void VwSetSectionData(SoWord, SoWord) {}

// ---- instances --------------------------------------------------------------------------------

// The record is cleared so that nothing in it is undefined before VwStreamOpen.
Sc5Proc* VwAllocProc(void) {
    Sc5Proc* proc = (Sc5Proc*)malloc(sizeof(Sc5Proc));
    if (proc) memset(proc, 0, sizeof(Sc5Proc));
    return proc;
}

void VwFreeProc(Sc5Proc* proc) { free(proc); }

void* SUAlloc(uint32_t size, SoWord) {
    void* block = malloc(size);
    if (block) memset(block, 0, size);
    return block;
}

// Save blocks move as 20 opaque bytes; the host's copy need not be aligned.
void VwGetData(void* save, Sc5Proc* proc) { put_bytes(save, &proc->save, SC5_SAVE_SIZE); }

void VwSetData(const void* save, Sc5Proc* proc) { put_bytes(&proc->save, save, SC5_SAVE_SIZE); }

void VwSetUser(SoWord user1, SoWord user2, Sc5Proc* proc) {
    proc->user1 = user1;
    proc->user2 = user2;
    proc->outputs_bound = 0;
}

// ---- output routines --------------------------------------------------------------------------

int32_t SODummy(void) { return 0; }

void VwSetSoRtn(int16_t number, SoRoutine routine, Sc5Proc* proc) {
    if (number < 1 || number > SC5_SO_COUNT) return;
    proc->so_rtns[so_slot(number)] = routine ? routine : (SoRoutine)SODummy;
    proc->outputs_bound = 0;
}

// ---- block file access ------------------------------------------------------------------------

namespace {

BlockFile* const kNoBlock = (BlockFile*)(intptr_t)-1;
CharStream* const kNoStream = (CharStream*)(intptr_t)-1;

bool is_name_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The part of `name` after its last backslash, slash or colon.
const char* bare_name(const char* name) {
    const char* bare = name;
    for (const char* p = name; *p; ++p)
        if (is_name_separator(*p)) bare = p + 1;
    return bare;
}

}  // namespace

BlockFile* VwBlockOpen(BlockFile* file, const char* name, uint16_t) {
    if (name[0] == '\0') return kNoBlock;
    BlockFile* opened = nullptr;
    int32_t result = file->Open(&opened, SC5_OPEN_BY_NAME, (void*)name, 1);
    if (result != 0) {
        const char* bare = bare_name(name);
        // A bare name that does not fit the record is not attempted at all.
        if (strlen(bare) >= sizeof(((BlockOpenRec*)nullptr)->name)) return kNoBlock;
        BlockOpenRec rec;
        memset(&rec, 0, sizeof rec);
        rec.block = file;
        strcpy(rec.name, bare);
        result = file->Open(&opened, SC5_OPEN_BARE_NAME, &rec, 1);
    }
    return result == 0 ? opened : kNoBlock;
}

int32_t VwBlockRead(BlockFile* file, void* buf, uint16_t count, uint16_t* got) {
    uint32_t read = 0;
    int32_t result = file->Read(file, buf, count, &read);
    if (read > count) read = count;  // never more than the caller's buffer holds
    *got = (uint16_t)read;
    return result == 0 ? 0 : -1;
}

int32_t VwBlockSeek(BlockFile* file, int32_t pos, uint16_t mode) {
    return file->Seek(file, mode, pos) == 0 ? 0 : -1;
}

int32_t VwBlockTell(BlockFile* file) {
    uint32_t pos = 0;
    if (file->Tell(file, &pos) != 0) return -1;
    return (int32_t)pos;
}

int32_t VwBlockClose(BlockFile* file) {
    file->Close(file);
    return 0;
}

// ---- character stream -------------------------------------------------------------------------

CharStream* VwBlockToChar(BlockFile* file) {
    CharStream* stream = (CharStream*)malloc(sizeof(CharStream));
    if (!stream) return nullptr;
    stream->left = 0;
    stream->len = 0;
    stream->base = 0;
    stream->ptr = stream->data;
    stream->block = file;
    return stream;
}

BlockFile* VwCharToBlock(CharStream* stream) {
    BlockFile* file = stream->block;
    free(stream);
    return file;
}

uint32_t VwCharTell(CharStream* stream) { return stream->base + (uint32_t)((int32_t)stream->len - stream->left); }

// Refills the buffer where the old one ended. The host file is positioned only when it does not already
// stand there. A count above the buffer's size is taken as the size; at the end `left` is held at -1.
int32_t vxfilbuf(CharStream* stream) {
    stream->base += stream->len;
    uint32_t here = 0;
    if (stream->block->Tell(stream->block, &here) != 0 || here != stream->base)
        stream->block->Seek(stream->block, SC5_SEEK_FROM_START, (int32_t)stream->base);
    uint32_t got = 0;
    if (stream->block->Read(stream->block, stream->data, SC5_STREAM_BUF, &got) != 0) got = 0;
    if (got > SC5_STREAM_BUF) got = SC5_STREAM_BUF;
    stream->len = got;
    if (got == 0) {
        stream->left = -1;
        return -1;
    }
    stream->left = (int16_t)(got - 1);
    stream->ptr = stream->data + 1;
    return stream->data[0];
}

int32_t VwCharSeek(CharStream* stream, uint32_t pos, int16_t mode) {
    uint32_t target = pos;
    if (mode == 1) {
        target = pos + VwCharTell(stream);
    } else if (mode == SC5_SEEK_FROM_END) {
        if (stream->block->Seek(stream->block, SC5_SEEK_FROM_END, (int32_t)pos) != 0) return -1;
        if (stream->block->Tell(stream->block, &target) != 0) return -1;
    }
    if (target >= stream->base && target < stream->base + stream->len) {
        uint32_t offset = target - stream->base;
        stream->left = (int16_t)(stream->len - offset);
        stream->ptr = stream->data + offset;
        return 0;
    }
    stream->len = 0;
    stream->left = 0;
    int32_t result = stream->block->Seek(stream->block, SC5_SEEK_FROM_START, (int32_t)target);
    stream->base = target;
    return result == 0 ? 0 : -1;
}

CharStream* VwCharBlockOpen(CharStream* stream, const char* name, uint16_t unused) {
    BlockFile* file = VwBlockOpen(stream->block, name, unused);
    if (file == kNoBlock) return kNoStream;
    CharStream* opened = VwBlockToChar(file);
    if (!opened) {
        VwBlockClose(file);
        return kNoStream;
    }
    return opened;
}

int32_t VwCharBlockClose(CharStream* stream) {
    VwBlockClose(VwCharToBlock(stream));
    return 0;
}

// ---- binding ----------------------------------------------------------------------------------

void VwLocalUp(BlockFile* file, CharStream** stream, Sc5Proc* proc) {
    *stream = VwBlockToChar(file);
    for (int i = 0; i < SC5_SO_COUNT; ++i) proc->so_rtns[i] = (SoRoutine)SODummy;
    proc->outputs_bound = 0;
}

void VwLocalDown(CharStream* stream, BlockFile** file, Sc5Proc*) { *file = VwCharToBlock(stream); }

}  // extern "C"
