// The bank record of the version-2 state-chunk format ("CcnK" ... "FBCh"), declared only as far
// as the VST3 adapter uses it: it wraps and unwraps a saved state in this record so that projects
// saved with an earlier version-2 build open with the VST3 build.
//
// The adapter includes this file inside its own namespace, so it must not include anything.
// All fields are 32-bit big-endian integers on disk; the adapter converts them itself.

#ifndef VELMOR_VSTFXSTORE_H
#define VELMOR_VSTFXSTORE_H

typedef int VstInt32;

struct fxBank
{
    VstInt32 chunkMagic;  // "CcnK"
    VstInt32 byteSize;    // size of the record after this field, chunk included
    VstInt32 fxMagic;     // "FBCh": the bank holds one opaque chunk
    VstInt32 version;
    VstInt32 fxID;        // the plug-in's unique ID
    VstInt32 fxVersion;   // the plug-in's version code
    VstInt32 numPrograms;
    char future[128];     // reserved, zero

    union
    {
        struct
        {
            VstInt32 size;  // bytes of chunk data
            char chunk[8];  // the data starts here and runs on past the record
        } data;
    } content;
};

#endif
