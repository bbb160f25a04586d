#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** The help bubble's texts by help ID: an English paragraph, "\n\n" and a Japanese paragraph.
    Knobs use their parameter ID as help ID. Built anew on every call; the editor calls it once
    when it maps its components to their texts. */
std::map<juce::String, juce::String> helpTextTable();
