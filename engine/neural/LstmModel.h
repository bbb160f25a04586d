#pragma once

#include "DenseLayer.h"
#include "LstmLayer.h"

// A recurrent model: an LSTM layer of H units over two inputs (normalised sample,
// conditioning) and a dense layer to one output.
template <int H>
class LstmModel
{
public:
    static constexpr int hiddenSize = H;

    LstmLayer<2, H>& getLstm() { return lstm; }
    DenseLayer<H>& getDense() { return dense; }

    void reset()
    {
        lstm.reset();
        output = 0.0f;
    }

    float forward (const float* input) { return forward (input, neural::activeKernels()); }

    float forward (const float* input, const neural::KernelSet& kernels)
    {
        lstm.forward (input, kernels);
        output = dense.forward (lstm.outs(), kernels);
        return output;
    }

    // One step of two instances that hold the same weights (the two channels of one model).
    static void forwardPair (LstmModel& a, LstmModel& b, const float* inputA, const float* inputB,
                             const neural::KernelSet& kernels)
    {
        a.lstm.forwardPair (b.lstm, inputA, inputB, kernels);
        a.output = a.dense.forward (a.lstm.outs(), kernels);
        b.output = a.dense.forward (b.lstm.outs(), kernels);
    }

    float getOutput() const { return output; }

    // Where another instance of the same weights stands (state and last output).
    void copyStateFrom (const LstmModel& other)
    {
        lstm.copyStateFrom (other.lstm);
        output = other.output;
    }

private:
    LstmLayer<2, H> lstm;
    DenseLayer<H> dense;
    float output = 0.0f;
};
