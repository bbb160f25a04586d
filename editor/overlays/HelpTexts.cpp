/*
 * Builds a map from control identifiers to bilingual help text. Each entry is in the shape
 * HelpBubble::layoutText splits: everything before the first newline goes in the Latin font,
 * everything after it in the Japanese font.
 */
#include "HelpTexts.h"

// One English paragraph, a blank line, one Japanese paragraph each. The literals are UTF-8.
std::map<juce::String, juce::String> helpTextTable()
{
    // Adjacent literals join into one string per entry, and the array of pointer pairs lives in
    // static storage with no allocation until the map is filled. A new entry must keep the English
    // paragraph free of newlines, or the text after its first newline would be set in the Japanese
    // font.
    static constexpr std::pair<const char*, const char*> entries[] {
        { "inputTrim",
          "Adjusts the input level within ±24 dB. Nominal input: +4 dBu = -18 dBFS. Knob color changes with signal level. The reference level can be configured in the settings menu.\n\n"
          "プラグインへの入力レベルを ±24 dB の範囲で調整します。公称入力レベルは +4 dBu = -18dBFS です。信号レベルに応じてノブの色が変化します。リファレンスレベルは設定メニューで変更できます。" },
        { "outputTrim",
          "Adjusts the output level within ±24 dB. Knob color changes with signal level. Hover or click to reveal the Dry/Wet knob.\n\n"
          "プラグインの出力レベルを ±24 dB の範囲で調整します。信号レベルに応じてノブの色が変化します。マウスホバーまたはクリックで Dry/Wet ノブが表示されます。" },
        { "rmsMeter",
          "Needle meters of the RMS level at the input and the output, per channel. The dB values next to them show the same levels.\n\n"
          "入力と出力の RMS レベルをチャンネルごとに示すニードルメーターです。横の dB 表示も同じレベルを示します。" },
        { "peakMeter",
          "Peak levels at the input and the output, per channel. Use them to check headroom before and after the saturation stages.\n\n"
          "入力と出力のピークレベルをチャンネルごとに表示します。サチュレーション段の前後でヘッドルームを確認するのに使います。" },
        { "tubeDrive",
          "Sets how hard the input tube stage is driven. Low settings add subtle warmth and density; higher settings blend in more of the tube model for rich harmonics and thick saturation.\n\n"
          "入力段の真空管ステージをどれだけ強くドライブするかを設定します。低い設定では控えめな暖かみと密度が加わり、上げるほど真空管モデルのブレンド量が増えて、豊かな倍音と濃いサチュレーションが得られます。" },
        { "transTolerance",
          "Sets how strongly the transformer stage colors the signal: low-end weight, gentle compression and core saturation. Higher values drive the transformer model harder and blend more of it in.\n\n"
          "トランスステージによる色付けの強さを設定します。低域の厚み、穏やかなコンプレッション感、鉄心のサチュレーションが加わります。値を上げるほどトランスモデルが強くドライブされ、ブレンド量も増えます。" },
        { "lowShelfGain",
          "Low shelf of ±6 dB. The corner moves down as you boost or cut, from 125.8 Hz near 0 dB to 31.45 Hz at ±6 dB. Switch its Bypass off to hear it.\n\n"
          "±6 dB のローシェルフです。ブーストまたはカットするほどコーナー周波数が下がり、0 dB 付近の 125.8 Hz から ±6 dB 時の 31.45 Hz まで移動します。Bypass をオフにすると有効になります。" },
        { "highShelfGain",
          "High shelf of ±6 dB. The corner moves up as you boost or cut, from 2.21 kHz near 0 dB to 8.85 kHz at ±6 dB, so a boost adds air rather than harshness. Switch its Bypass off to hear it.\n\n"
          "±6 dB のハイシェルフです。ブーストまたはカットするほどコーナー周波数が上がり、0 dB 付近の 2.21 kHz から ±6 dB 時の 8.85 kHz まで移動するため、ブーストしても耳障りにならず空気感が加わります。Bypass をオフにすると有効になります。" },
        { "analogClipTone",
          "Clip Drive: pushes the signal into the analog clipper by up to 24 dB. More drive gives denser saturation and more gain reduction. Hover to reveal the Clip Ceiling knob.\n\n"
          "Clip Drive: アナログクリッパーへの入力を最大 24 dB までドライブします。上げるほどサチュレーションが濃くなり、ゲインリダクションも増えます。マウスホバーで Clip Ceiling ノブが表示されます。" },
        { "analogClipCeil",
          "Sets the clipper's ceiling from -12 dBFS to 0 dBFS. Peaks are rounded off as they approach this level; lowering it makes the clipper work earlier and harder.\n\n"
          "クリッパーのシーリングを -12 dBFS から 0 dBFS の範囲で設定します。ピークはこのレベルに近づくにつれて丸められ、下げるほどクリッパーが早い段階から強く働きます。" },
        { "hpfResonance",
          "Sets the resonance of the subsonic high-pass filter: 0 % gives a flat Butterworth roll-off, 100 % the bump measured on the hardware just above the cutoff, which adds a little weight to the deepest bass.\n\n"
          "超低域のハイパスフィルターのレゾナンスを設定します。0 % でフラットなバターワース特性、100 % で実機から測定したカットオフ直上の盛り上がりとなり、最低域にわずかな重みが加わります。" },
        { "lpfResonance",
          "Sets the resonance of the low-pass filter at the top of the band: 0 % gives a flat Butterworth roll-off, 100 % the peak measured on the hardware at the cutoff. The Bypass switch takes the filter out.\n\n"
          "高域端のローパスフィルターのレゾナンスを設定します。0 % でフラットなバターワース特性、100 % で実機から測定したカットオフ付近のピークになります。Bypass スイッチでフィルターを外せます。" },
        { "lowShelfPreTrans",
          "Places the low shelf before the transformer (Pre Trans), where a boost drives the transformer into saturation, or after it (Post) for a clean tonal change.\n\n"
          "ローシェルフをトランスの前（Pre Trans）に置くとブーストがトランスをドライブしてサチュレーションを生み、後（Post）に置くとクリーンな音質補正になります。" },
        { "highShelfPreTrans",
          "Places the high shelf before the transformer (Pre Trans), where a boost drives the transformer into saturation, or after it (Post) for a clean tonal change.\n\n"
          "ハイシェルフをトランスの前（Pre Trans）に置くとブーストがトランスをドライブしてサチュレーションを生み、後（Post）に置くとクリーンな音質補正になります。" },
        { "hpfTight",
          "Selects the high-pass cutoff: 5.0 Hz (transformer) or 5.47 Hz (tube), each with the resonance measured on the hardware.\n\n"
          "ハイパスフィルターのカットオフを 5.0 Hz（トランス）または 5.47 Hz（真空管）から選択します。いずれも実機で測定したレゾナンス特性を持ちます。" },
        { "transPattern",
          "Selects the transformer pattern: A or B, two measured transformer characters that differ in low-end weight and saturation.\n\n"
          "トランスのパターンを A と B から選択します。低域の厚みとサチュレーションの傾向が異なる、2 種類の実測トランス特性です。" },
        { "clipperPos",
          "Places the clipper before (Pre HPF) or after (Post HPF) the high-pass filter. Post HPF keeps subsonic energy out of the clipper for a cleaner low end.\n\n"
          "クリッパーをハイパスフィルターの前（Pre HPF）または後（Post HPF）に配置します。Post HPF では超低域がクリッパーに入らないため、低域がすっきりします。" },
        { "analogExpansionMS",
          "Runs the tube stage and its expansion in L/R (each channel on its own) or M/S (mid and side), which keeps the stereo image stable.\n\n"
          "真空管ステージとエクスパンションを L/R（チャンネルごと）または M/S（ミッドとサイド）で処理します。M/S ではステレオイメージが安定します。" },
        { "lpfScale",
          "Selects the LPF cutoff frequency. Maximum frequency varies by sample rate (18.98 kHz at 48 kHz, 37.95 kHz at 96 kHz, 75.90 kHz at 192 kHz).\n\n"
          "LPF のカットオフ周波数を選択します。利用可能な周波数はサンプルレートに応じて最大値が変化します（48 kHz 時: 18.98 kHz、96 kHz 時: 37.95 kHz、192 kHz 時: 75.90 kHz）" },
        { "analogExpansion",
          "Adds the tube stage's measured expansion, which lets transients and dynamics open up as the level rises. Ctrl-click or right-click mutes it without moving the knob.\n\n"
          "真空管ステージで実測したエクスパンション特性を加え、レベルの上昇に応じてトランジェントとダイナミクスを開かせます。Ctrl+クリックまたは右クリックで、ノブを動かさずにミュートできます。" },
        { "amplitudeLfo",
          "Fluctuation: adds the slow, random timing drift of analog circuitry through a very short modulated delay. It works while Dry/Wet is at 100 % and the tube section is in. Ctrl-click or right-click mutes it.\n\n"
          "Fluctuation: アナログ回路特有のゆっくりとしたランダムな時間軸の揺らぎを、ごく短いモジュレーションディレイで加えます。Dry/Wet が 100 % で真空管セクションが有効なときに働きます。Ctrl+クリックまたは右クリックでミュートできます。" },
        { "hysteresis",
          "Core Hysteresis: adds the low-frequency behaviour of a magnetised transformer core, derived from the bass band, for weight and a slightly rounded low end. Ctrl-click or right-click mutes it.\n\n"
          "Core Hysteresis: 磁化されたトランス鉄心の低域での振る舞いを、低域成分から生成して加えます。低域に重みと適度な丸みが生まれます。Ctrl+クリックまたは右クリックでミュートできます。" },
        { "hysteresisBloom",
          "Adds a phase bloom that follows the bass envelope, so low notes swell and spread like a driven transformer core. Ctrl-click or right-click mutes it.\n\n"
          "低域のエンベロープに追従する位相変化（ブルーム）を加え、ドライブされたトランス鉄心のように低音がふくらみ、広がります。Ctrl+クリックまたは右クリックでミュートできます。" },
        { "analogClipChar",
          "Sets the clipper's knee from Cold (0: wide soft knee, gradual saturation) to Hot (10: hard knee, clean right up to the ceiling). Ctrl-click or right-click mutes it.\n\n"
          "クリッパーのニー特性を Cold（0: 広いソフトニーで徐々にサチュレーション）から Hot（10: ハードニーでシーリングまでクリーン）の間で設定します。Ctrl+クリックまたは右クリックでミュートできます。" },
        { "clipSymmetry",
          "Makes the clipper asymmetric: the negative half clips lower than the positive half, which adds even harmonics for a warmer, tube-like edge. At 0 % the clipper is symmetric. Ctrl-click or right-click mutes it.\n\n"
          "クリッパーを非対称にします。負側が正側より低いレベルでクリップし、偶数次倍音が加わって真空管らしい暖かいエッジになります。0 % で対称になります。Ctrl+クリックまたは右クリックでミュートできます。" },
        { "clipCharOverlay",
          "Shows the clipper's transfer curve with its ceiling and knee, the current gain reduction (GR) and the levels of harmonics 2 to 5 that a full-scale sine would get.\n\n"
          "クリッパーの伝達カーブ（シーリングとニー）、現在のゲインリダクション（GR）、フルスケールのサイン波に生じる 2 次〜5 次倍音のレベルを表示します。" },
        { "eqResponse",
          "Shows the combined frequency response of the low and high shelves and the low-pass and high-pass filters. Each part of the curve takes the color of the filter that shapes it most.\n\n"
          "ローシェルフ、ハイシェルフ、ローパスおよびハイパスフィルターを合成した周波数特性を表示します。カーブの各部分は、その帯域に最も影響しているフィルターの色で描かれます。" },
        { "masterBypass",
          "Bypasses the whole plug-in. The bypassed signal stays delay-compensated, so you can switch back and forth for a seamless comparison.\n\n"
          "プラグイン全体をバイパスします。バイパス中も信号はレイテンシー補正されるため、切り替えてもずれなく比較できます。" },
        { "bypassLinked",
          "Group bypass: bypasses every section whose Link switch is on, and brings them all back when switched off.\n\n"
          "グループバイパスです。Link スイッチがオンになっているセクションをまとめてバイパスし、オフにするとすべて元に戻します。" },
        { "invertPolarity",
          "Inverts the polarity of the input signal. Use it to check the phase against other tracks or microphones.\n\n"
          "入力信号の極性を反転します。他のトラックやマイクとの位相関係を確認するときに使います。" },
        { "undo",
          "Undoes the last parameter change.\n\n"
          "直前のパラメーター変更を取り消します。" },
        { "redo",
          "Redoes the last undone parameter change.\n\n"
          "取り消したパラメーター変更をやり直します。" },
        { "factoryPreset",
          "Selects a preset: the factory default, the factory presets, your user default or one of your saved presets.\n\n"
          "プリセットを選択します。ファクトリーデフォルト、ファクトリープリセット、ユーザーデフォルト、保存したユーザープリセットから選べます。" },
        { "presetAB",
          "Switches between the comparison slots A and B. Each slot keeps its own settings, so you can compare two versions of a sound.\n\n"
          "比較用のスロット A と B を切り替えます。各スロットは独立した設定を保持するため、2 つの音作りを聴き比べられます。" },
        { "presetCopy",
          "Copies the active slot to the other one (A > B or B > A), so you can try a variation from the same starting point.\n\n"
          "アクティブなスロットの設定をもう一方のスロットにコピーします（A > B または B > A）。同じ状態からバリエーションを試せます。" },
        { "presetSave",
          "Saves the current settings as a preset file (.tspd) in your preset folder.\n\n"
          "現在の設定をプリセットファイル（.tspd）としてプリセットフォルダーに保存します。" },
        { "presetLoad",
          "Loads a preset file (.tspd).\n\n"
          "プリセットファイル（.tspd）を読み込みます。" },
        { "modelMode",
          "Switches the processing model. Standard: lowest CPU (waveshaper). Hybrid: low CPU (neural network block processing). Professional: high CPU (real-time inference).\n\n"
          "処理モデルを切り替えます。Standard: 最低 CPU（ウェーブシェイパー）。Hybrid: 低 CPU（ニューラルネットワークブロック処理）。Professional: 高 CPU（リアルタイム推論）。" },
        { "oversample",
          "Sets the oversampling of the analog stages: 1x, 2x or 4x. Higher factors reduce the aliasing of saturation and clipping, at the cost of CPU load and latency. Click to cycle.\n\n"
          "アナログ段のオーバーサンプリングを 1x、2x、4x から設定します。倍率を上げるとサチュレーションやクリップによるエイリアシングが減りますが、CPU 負荷とレイテンシーが増えます。クリックで切り替わります。" },
        { "hystSubLPF",
          "Applies a low-pass filter to the hysteresis processed signal. Off: no filtering. 2-Pole (blue): gentle roll-off. 4-Pole (red): steep roll-off.\n\n"
          "ヒステリシスの処理信号にローパスフィルターを適用します。Off: フィルターなし。2-Pole（青）: 緩やかなロールオフ。4-Pole（赤）: 急峻なロールオフ。" },
        { "settings",
          "Opens the settings menu: window size, reference level, bounce quality and further options.\n\n"
          "設定メニューを開きます。ウィンドウサイズ、リファレンスレベル、バウンス時の品質などを設定できます。" },
        { "helpToggle",
          "Toggles the help overlay. When enabled, hovering over any control displays a description.\n\n"
          "ヘルプオーバーレイの表示を切り替えます。有効時、各コントロールにマウスを合わせると説明が表示されます。" },
        { "home",
          "Opens the product page in your web browser.\n\n"
          "製品ページを Web ブラウザーで開きます。" },
        { "compensateGain",
          "Listens to the input for three seconds and sets Input Trim so that the signal sits at the reference level (-18 or -20 dBFS), where the analog models are meant to be driven.\n\n"
          "入力を 3 秒間測定し、信号がリファレンスレベル（-18 または -20 dBFS）になるよう Input Trim を設定します。アナログモデルを想定どおりのレベルでドライブできます。" },
        { "loudnessMatch",
          "Listens to the input and the output for three seconds and moves Output Trim by the loudness difference, so the processed signal is as loud as the original for a fair comparison.\n\n"
          "入力と出力を 3 秒間測定し、ラウドネスの差の分だけ Output Trim を調整します。処理後の音量が元の信号とそろうため、公平に聴き比べられます。" },
        { "unityMode",
          "Unity gain: the output gain is lowered by the Input Trim amount, so driving the stages harder does not make the output louder.\n\n"
          "ユニティゲイン: Input Trim の分だけ出力ゲインを下げるため、各ステージを強くドライブしても出力レベルは上がりません。" },
        { "clipPostOutput",
          "Sets where the clipper sits relative to Output Trim. CLIP > OUT: the clipper comes before the output gain. OUT > CLIP: it comes after, so it catches the final peaks like a safety limiter.\n\n"
          "Output Trim に対するクリッパーの位置を設定します。CLIP > OUT: 出力ゲインの前でクリップします。OUT > CLIP: 出力ゲインの後に置かれ、セーフティリミッターのように最終段のピークを抑えます。" },
        { "deltaMonitor",
          "Delta: plays only the difference between the processed and the dry signal, so you hear exactly what the processing adds.\n\n"
          "デルタ: 処理後の信号とドライ信号の差分だけを再生します。処理によって加わった成分を確認できます。" },
        { "dryWet",
          "Blends the unprocessed signal with the processed one for parallel processing. The dry signal is delay-compensated, so every mix stays phase-aligned.\n\n"
          "未処理の信号と処理後の信号をブレンドし、パラレル処理を行います。ドライ信号はレイテンシー補正されるため、どのバランスでも位相がそろいます。" },
    };

    // A new map is built and every string converted on each call, so a caller that looks up often
    // should keep the result.
    std::map<juce::String, juce::String> table;
    // The identifiers convert implicitly. With emplace, a duplicated identifier keeps its first
    // text and ignores the later one.
    for (const auto& [id, text] : entries)
        table.emplace (id, juce::String::fromUTF8 (text));
    return table;
}
