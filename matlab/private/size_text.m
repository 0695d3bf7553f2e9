function text = size_text (x)
% SIZE_TEXT  The size of X as people write it: '480 x 640 x 3'.
  text = sprintf ('%d x ', size (x));
  text = text(1:end - 3);
end
