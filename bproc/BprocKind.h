#pragma once

// What a band-processor value is: the twelve module kinds in the order of the window's module
// pills, then three band properties that are not modules. The window numbers its values by it and
// the pending edits keep one row per module kind.
enum class BprocKind : int
{
    Eq,
    EqMid,
    EqSide,
    Comp,
    CompMid,
    CompSide,
    Wide,
    Haas,
    Fill,
    Tran,
    Rev,
    Sat,
    Q,
    BandFrequency,
    SidechainTarget
};

// The module kinds come first, Eq to Sat.
constexpr int numBprocModuleKinds = (int) BprocKind::Sat + 1;
