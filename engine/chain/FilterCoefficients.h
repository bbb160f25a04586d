#pragma once

#include <nlohmann/json.hpp>

// A measured filter corner and Q. currentQ follows the resonance control; documentQ is what a
// resonance of 100 % reaches.
struct FilterSpec
{
    float cutoffHz = 0.0f;
    float currentQ = 0.707f;
    float documentQ = 0.707f;
};

// The three entries of the filter document that the engine uses.
struct FilterSpecs
{
    FilterSpec tubeLpf { 0.0f, 0.707f, 0.707f };  // its Q only; the corner comes from the LPF scale
    FilterSpec xfmrHpf { 5.0f, 0.707f, 0.707f };  // high-pass while HPF Tight is off
    FilterSpec tubeHpf { 24.0f, 0.707f, 0.707f }; // high-pass while HPF Tight is on
};

// Reads "tube_lpf", "xfmr_hpf" and "tube_hpf"; anything absent or malformed keeps its default.
FilterSpecs loadFilterCoefficients (const nlohmann::json& document);
