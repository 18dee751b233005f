/*
 * Declares the eight functions that each append one block of parameters to a ParameterListBuilder.
 * The trailing numbers give each block's span in the host's parameter list, so the blocks must be
 * appended in this order and each block's size kept in step with its span.
 */
#pragma once

#include "params/ParameterListBuilder.h"

// The layout's blocks, each appended in host order by ParameterLayout.cpp.
void addAnalogEqParameters (ParameterListBuilder& builder);              // 15-50
void addPunchParameters (ParameterListBuilder& builder);                 // 55-98
void addAirParameters (ParameterListBuilder& builder);                   // 99-164
void addMaximizerSweepDeesserParameters (ParameterListBuilder& builder); // 165-201
void addResonanceMatchParameters (ParameterListBuilder& builder,
                                  const juce::StringArray& matchProfileChoices); // 202-242
void addGlueCrushMultiParameters (ParameterListBuilder& builder);                // 243-301
void addTransVerbMsNyParameters (ParameterListBuilder& builder);                 // 302-374
void addBandProcessorParameters (ParameterListBuilder& builder);                 // 375-737
