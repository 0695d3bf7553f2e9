function labels = checked_labels (fn, what, x, negative_allowed)
% CHECKED_LABELS  The label or marker image X as the plug-in is to get it.
%
%   Refuses what the plug-in's int32 conversion would change without a
%   word: NaN, infinities and fractions (truncated) and floating-point or
%   uint32 values outside int32 (saturated or wrapped). int64 and uint64
%   images, which the plug-ins refuse, are narrowed to int32 when every
%   value fits; sparse ones are made full. Without NEGATIVE_ALLOWED,
%   negative labels are refused too, with their count and first position.
%   What comes back holds the values of X exactly, so the plug-in's answer
%   holds values of X or 0. X must not be logical (the wrappers say
%   which slip a logical image is).
  if ~isnumeric (x)
    refuse (fn, 'image_class', ['the ' what ' is of class ' class(x) '; give a 2-D array of class double, ' ...
            'single, int8, uint8, int16, uint16, int32, uint32, int64 or uint64']);
  end
  check_shape (fn, what, x);
  labels = full (x);
  switch class (labels)
    case {'double', 'single'}
      % In double: a single compared with 2147483647 rounds it up to 2^31.
      v = double (labels);
      misfit = ~(v == fix (v) & v >= -2147483648 & v <= 2147483647);  % NaN fails every test
    case {'uint32', 'int64', 'uint64'}
      % The bounds in the image's class, where the comparison is exact.
      misfit = labels > cast (2147483647, class (labels)) | labels < cast (-2147483648, class (labels));
    otherwise
      misfit = false;  % int8 to int32: every value converts exactly
  end
  count = nnz (misfit);
  if count > 0
    first = find (misfit, 1);
    if isa (labels, 'int64') || isa (labels, 'uint64')
      refuse (fn, 'wide', ['value ' value_text(labels(first)) ' at ' position_text(size (labels), first) ...
              ' (1-based) does not fit int32 (' count_text(count) ' in all); labels must lie in ' ...
              '-2147483648..2147483647']);
    end
    refuse (fn, 'values', [count_text(count) ' the conversion to int32 would change (NaN, infinities, fractions ' ...
            'or values outside -2147483648..2147483647); the first, at ' position_text(size (labels), first) ...
            ' (1-based), holds ' value_text(labels(first)) '; give ''as_host'', true to pass them unchanged, as ' ...
            'a call of ' fn '_mex would']);
  end
  if ~negative_allowed
    negative = labels < 0;
    count = nnz (negative);
    if count > 0
      first = find (negative, 1);
      refuse (fn, 'negative', [count_text(count) ' with a negative label; the first, at ' ...
              position_text(size (labels), first) ' (1-based), holds ' value_text(labels(first)) ...
              '; labels are positive, and 0 is background']);
    end
  end
  if isa (labels, 'int64') || isa (labels, 'uint64')
    labels = int32 (labels);
  end
end

function text = count_text (n)
  if n == 1
    text = '1 pixel';
  else
    text = sprintf ('%d pixels', n);
  end
end

function text = position_text (dims, index)
  [r, c] = ind2sub (dims, index);
  text = sprintf ('row %d, column %d', r, c);
end

% A value as it would be typed: whole numbers in full, others in the
% fewest digits that give the value back (0.1, not 0.10000000000000001).
function text = value_text (v)
  if isinteger (v)
    if intmin (class (v)) < 0
      text = sprintf ('%d', v);
    else
      text = sprintf ('%u', v);
    end
  elseif isnan (v)
    text = 'NaN';
  elseif isinf (v)
    if v > 0
      text = 'Inf';
    else
      text = '-Inf';
    end
  elseif v == fix (v) && abs (v) < 1e15
    text = sprintf ('%.0f', v);
  else
    for digits = 1:17
      text = sprintf ('%.*g', digits, v);
      if cast (str2double (text), class (v)) == v
        break;
      end
    end
  end
end
