function refuse (fn, id, text)
% REFUSE  End the call of FN with TEXT, as FN's own error.
%
%   The identifier labelmex:ID names the case, so that a caller can tell
%   the refusals apart without matching the text.
  error (['labelmex:' id], '%s', [fn ': ' text]);
end
