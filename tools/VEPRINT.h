// VEPRINT: an object file's records as a listing for people or as one JSON
// document for scripts.
#pragma once
#include "VEOBJ.h"

#include <functional>
#include <string>

// Called before each instruction of a listing with the procedure's index and
// the instruction; what it returns is printed first (for source lines).
using VEANNOTATE = std::function<std::string(std::size_t proc, const VEINSN& insn)>;

// The listing of everything that was read, then the error line if any.
std::string VELISTING(const VEOBJECT& obj, const VEANNOTATE& annotate = nullptr);
// One JSON document.
std::string VEJSON(const VEOBJECT& obj);
// "<file>: offset <n>: <what>"
std::string VEERRORLINE(const VEOBJECT& obj);
// The text of one instruction line, without the line end.
std::string VEINSNLINE(const VEOBJECT& obj, const VEPROC& proc, const VEINSN& insn);
