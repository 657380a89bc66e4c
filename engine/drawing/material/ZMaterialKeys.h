// The four-character names the material data's parameter lists use.
#pragma once

#include "engine/drawing/material/ZRenderMaterialParam.h"

namespace vq::material_key {

// Gives the parameter names one shared spelling as compile-time constants, in alphabetical order,
// so that code searching a parameter list compares integers and not strings. Being inline, each is
// a single object however many sources include the header.
inline constexpr std::uint32_t kAREF = MakeFourCC("AREF");
inline constexpr std::uint32_t kATST = MakeFourCC("ATST");
inline constexpr std::uint32_t kBENA = MakeFourCC("BENA");
inline constexpr std::uint32_t kBIND = MakeFourCC("BIND");
inline constexpr std::uint32_t kBMOD = MakeFourCC("BMOD");
inline constexpr std::uint32_t kBOOL = MakeFourCC("BOOL");
inline constexpr std::uint32_t kCOLO = MakeFourCC("COLO");
inline constexpr std::uint32_t kCULL = MakeFourCC("CULL");
inline constexpr std::uint32_t kDMAP = MakeFourCC("DMAP");
// The binder parser reads this item first; zero skips the definition before its other items are
// checked.
inline constexpr std::uint32_t kENAB = MakeFourCC("ENAB");
inline constexpr std::uint32_t kENUM = MakeFourCC("ENUM");
inline constexpr std::uint32_t kFENA = MakeFourCC("FENA");
inline constexpr std::uint32_t kFLTV = MakeFourCC("FLTV");
inline constexpr std::uint32_t kIDEN = MakeFourCC("IDEN");
inline constexpr std::uint32_t kLAYE = MakeFourCC("LAYE");
inline constexpr std::uint32_t kNAME = MakeFourCC("NAME");
inline constexpr std::uint32_t kOPAC = MakeFourCC("OPAC");
inline constexpr std::uint32_t kOTYP = MakeFourCC("OTYP");
inline constexpr std::uint32_t kPATH = MakeFourCC("PATH");
inline constexpr std::uint32_t kRSTA = MakeFourCC("RSTA");
inline constexpr std::uint32_t kSCRL = MakeFourCC("SCRL");
inline constexpr std::uint32_t kSPED = MakeFourCC("SPED");
inline constexpr std::uint32_t kSPRI = MakeFourCC("SPRI");
inline constexpr std::uint32_t kSTYP = MakeFourCC("STYP");
inline constexpr std::uint32_t kSUBC = MakeFourCC("SUBC");
inline constexpr std::uint32_t kTEXT = MakeFourCC("TEXT");
// Read as uint32 and then taken as signed: a negative id selects an engine constant instead of a
// texture record.
inline constexpr std::uint32_t kTXID = MakeFourCC("TXID");
inline constexpr std::uint32_t kTYPE = MakeFourCC("TYPE");
inline constexpr std::uint32_t kVALI = MakeFourCC("VALI");
// Its type depends on the definition around it: floats in FLTV and COLO, uint32 values in BOOL, a
// string in ENUM.
inline constexpr std::uint32_t kVALU = MakeFourCC("VALU");
inline constexpr std::uint32_t kZBIA = MakeFourCC("ZBIA");
inline constexpr std::uint32_t kZOFF = MakeFourCC("ZOFF");

}  // namespace vq::material_key
