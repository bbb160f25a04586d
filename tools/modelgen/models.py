"""The two trainable model kinds, laid out so their state dicts are the documents' tensors."""
import torch
from torch import nn
import torch.nn.functional as F


class LstmModel(nn.Module):
    def __init__(self, hidden, inputs=2):
        super().__init__()
        self.lstm = nn.LSTM(inputs, hidden, batch_first=True)
        self.linear = nn.Linear(hidden, 1)

    def forward(self, x, state=None):
        h, state = self.lstm(x, state)
        return self.linear(h), state


def dilations(layers):
    return [2 ** (i % 10) for i in range(layers)]


class FilmNet(nn.Module):
    """Causal dilated convolutions (kernel 3), FiLM by the conditioning, tanh,
    skip sum of the activations, residual into the next layer, linear output."""

    def __init__(self, layers, channels):
        super().__init__()
        self.layers, self.channels = layers, channels
        self.dil = dilations(layers)
        for i in range(layers):
            setattr(self, "conv%d" % i, nn.Conv1d(2 if i == 0 else channels, channels, 3, dilation=self.dil[i]))
        self.res_proj = nn.Conv1d(2, channels, 1)
        self.film = nn.Linear(1, 2 * channels * layers)
        self.linear = nn.Linear(channels, 1)
        with torch.no_grad():
            self.film.weight.mul_(0.1)
            bias = torch.zeros(2 * channels * layers)
            for i in range(layers):
                bias[2 * channels * i: 2 * channels * i + channels] = 1.0   # gamma starts at 1
            self.film.bias.copy_(bias)
            # start from "adds nothing": the residual target is small at most positions
            self.linear.weight.zero_()
            self.linear.bias.zero_()

    def receptive_field(self):
        return 1 + 2 * sum(self.dil)

    def forward(self, x):
        """x: [B, T, 2] (normalised sample, conditioning constant per sequence) -> [B, T, 1]."""
        inp = x.transpose(1, 2)
        params = self.film(x[:, :1, 1])          # [B, 2WL]
        w = self.channels
        h = inp
        skip = 0.0
        for i in range(self.layers):
            d = self.dil[i]
            pre = getattr(self, "conv%d" % i)(F.pad(h, (2 * d, 0)))
            gamma = params[:, 2 * w * i: 2 * w * i + w, None]
            beta = params[:, 2 * w * i + w: 2 * w * (i + 1), None]
            act = torch.tanh(pre * gamma + beta)
            skip = skip + act
            h = act + (self.res_proj(inp) if i == 0 else h)
        return self.linear(skip.transpose(1, 2))
