// VELFILE: the framing of an object file, as the translator writes it and
// vedump reads it back: header, application record, module block, and the
// limits of the statements whose operands the reader checks.
#pragma once

// The file opens with this text and its NUL, the version word and the offset
// of the module block; then the counted source name.
inline constexpr char OBJECTFILEMAGIC[16] = "VELObjectFile**";
inline constexpr unsigned OBJECTFILEHEADERSIZE = 20;
inline constexpr unsigned OBJECTFILEVERSION = 1;
inline constexpr unsigned MODULEBLOCKOFFSETAT = 18;
// Module block: file length, the mark twice, procedure table offset.
inline constexpr unsigned MODULEBLOCKSIZE = 12;
inline constexpr unsigned MODULEMARK = 0x111F;
// The application record: file name, path, type.
inline constexpr unsigned APPNAMESIZE = 14, APPPATHSIZE = 20, APPRECORDSIZE = 36;
// The first bytes of every data frame belong to no symbol.
inline constexpr unsigned FRAMESTART = 18;
// The type byte of a global or an external: its type code, with this bit for
// an array.
inline constexpr unsigned TYPEBYTEARRAY = 0x80;
// A field list holds at most this many fields, a VECTOR this many labels.
inline constexpr unsigned MAXFIELDS = 32;
inline constexpr unsigned MAXVECTORLABELS = 256;
